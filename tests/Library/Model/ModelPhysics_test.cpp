// A model's physics world taken apart on the real Bullet library: a world
// with rigid bodies and joints that has stepped once, whose every object
// reports its removal and its deletion, so that the order, the counts Bullet
// keeps and the single deletion of each object are seen.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <string>
#include <vector>

#include "Model/ModelPhysics.h"
#include "Model/ModelRecords.h"

namespace {

// The one log the destructors and removals below write to. The tests compare the whole list, so an
// entry out of order, missing or written twice fails them.
std::vector<std::string> events;

// The default id of -1 leaves the number off: Note("delete body", 1) logs "delete body 1", while
// Note("delete world") logs its text alone.
void Note(const std::string& what, int id = -1) { events.push_back(id < 0 ? what : what + " " + std::to_string(id)); }

// Puts a logging destructor on a Bullet part without changing how it works: the arguments after
// the name go to the part's own constructor. Only the pointer to the name is kept, so the name
// must outlive the object, as a string literal does.
template <typename Base>
struct Counted : Base {
  template <typename... Args>
  Counted(const char* name, Args&&... args) : Base(std::forward<Args>(args)...), name_(name) {}
  ~Counted() override { Note(name_); }
  const char* name_;
};

// The id is stored as Bullet's user index, because World::removeCollisionObject is handed only a
// btCollisionObject and must still be able to name the body.
struct Body : btRigidBody {
  Body(int id, btScalar mass, btMotionState* motion, btCollisionShape* shape)
      : btRigidBody(mass, motion, shape, btVector3(1, 1, 1)) {
    setUserIndex(id);
  }
  // Runs before the btRigidBody destructor, so the index can still be read.
  ~Body() override { Note("delete body", getUserIndex()); }
};

struct Motion : btDefaultMotionState {
  explicit Motion(int id, const btVector3& at) : btDefaultMotionState(btTransform(btQuaternion::getIdentity(), at)), id(id) {}
  ~Motion() override { Note("delete motion", id); }
  int id;
};

struct Shape : btSphereShape {
  explicit Shape(int id) : btSphereShape(0.5f), id(id) {}
  ~Shape() override { Note("delete shape", id); }
  int id;
};

struct Joint : btPoint2PointConstraint {
  Joint(int id, btRigidBody& a, btRigidBody& b) : btPoint2PointConstraint(a, b, btVector3(0, 0, 0), btVector3(0, 1, 0)) {
    setUserConstraintId(id);
  }
  ~Joint() override { Note("delete joint", getUserConstraintId()); }
};

// Accepting each pair takes the place of Bullet's group and mask test, so whether a pair is kept
// depends on overlap alone.
struct Filter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy*, btBroadphaseProxy*) const override { return true; }
  ~Filter() override { Note("delete filter"); }
};

// Removals noted with what Bullet counts after them.
struct World : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  // Logged before Bullet's own world destructor starts. From then on virtual calls no longer reach
  // the overrides below, so a removal in the log was made by a call before the world's deletion.
  ~World() override { Note("delete world"); }
  // Bullet removes first and the note follows, so the count leaves out the joint just removed: the
  // first of three reads "left 2". The joint is read after its removal and must therefore still be
  // alive.
  void removeConstraint(btTypedConstraint* constraint) override {
    btDiscreteDynamicsWorld::removeConstraint(constraint);
    Note("remove joint " + std::to_string(constraint->getUserConstraintId()) + " left " +
         std::to_string(getNumConstraints()));
  }
  // Sees removals made through removeCollisionObject. Bullet's removeRigidBody calls the collision
  // world's version directly and would leave no entry here.
  void removeCollisionObject(btCollisionObject* object) override {
    btDiscreteDynamicsWorld::removeCollisionObject(object);
    Note("remove body " + std::to_string(object->getUserIndex()) + " left " +
         std::to_string(getNumCollisionObjects()));
  }
};

// Two bodies on three joints, owned as a model's records own them.
struct PhysicsModel {
  // The model points at the base and the arrays beside it, so a PhysicsModel has to stay where it
  // was built; a copy would still point into the first one.
  ModelBaseHandleEntry base{};
  ModelHandleEntry model{};
  ModelRigidBody bodies[2]{};
  ModelJoint joints[3]{};

  PhysicsModel() {
    ModelPhysicsWorld& physics = model.physics;
    // The order follows the constructors: the dispatcher takes the configuration, and the world
    // takes all four parts. Teardown has to run the other way round.
    physics.configuration = new Counted<btDefaultCollisionConfiguration>("delete configuration");
    physics.dispatcher = new Counted<btCollisionDispatcher>("delete dispatcher", physics.configuration);
    physics.broadphase = new Counted<btDbvtBroadphase>("delete broadphase");
    physics.solver = new Counted<btSequentialImpulseConstraintSolver>("delete solver");
    auto* world = new World(physics.dispatcher, physics.broadphase, physics.solver, physics.configuration);
    physics.world = world;
    physics.filter = new Filter;
    // Set before a body is added, so the filter is already in place when the first pair is looked
    // for.
    world->getPairCache()->setOverlapFilterCallback(physics.filter);
    btRigidBody* made[2];
    for (int i = 0; i < 2; ++i) {
      auto* shape = new Shape(i);
      // The centres are 0.5 apart and the spheres have a radius of 0.5 each, so the two bodies
      // overlap.
      auto* motion = new Motion(i, btVector3(0, static_cast<btScalar>(i) * 0.5f, 0));
      made[i] = new Body(i, 1, motion, shape);
      world->addRigidBody(made[i]);
      // The leading 0 is the record's mode, under which the release deletes the record's objects;
      // a later test sets it to 1.
      bodies[i] = {0, shape, made[i], motion};
    }
    for (int j = 0; j < 3; ++j) {
      auto* joint = new Joint(j, *made[0], *made[1]);
      world->addConstraint(joint);
      joints[j] = {0, joint};
    }
    // Overlapping bodies: the broadphase holds a pair when the world goes.
    world->stepSimulation(1.0f / 60);
    base.hasPhysics = 1;
    base.rigidBodyCount = 2;
    base.jointCount = 3;
    model.base = &base;
    model.rigidBodies = bodies;
    model.joints = joints;
    // Drops what an earlier test logged, so the list starts with the teardown.
    events.clear();
  }
};

TEST(ModelPhysics, WorldGoesFirstThenTheRecordsOwnObjects) {
  PhysicsModel physics;
  ASSERT_EQ(physics.model.physics.world->getNumConstraints(), 3);
  ASSERT_EQ(physics.model.physics.world->getNumCollisionObjects(), 2);
  EXPECT_EQ(MV1_ReleaseModelPhysics(&physics.model), 0);
  // Joints go before the bodies they refer to, and both are taken from last to first. Each motion
  // state goes just before its body is removed. The shapes come last, in rising order, once
  // neither a body nor the world can use them.
  const std::vector<std::string> expected = {
      "remove joint 2 left 2", "delete joint 2", "remove joint 1 left 1", "delete joint 1",
      "remove joint 0 left 0", "delete joint 0", "delete motion 1", "remove body 1 left 1",
      "delete body 1", "delete motion 0", "remove body 0 left 0", "delete body 0",
      "delete filter", "delete world", "delete solver", "delete broadphase",
      "delete dispatcher", "delete configuration", "delete shape 0", "delete shape 1"};
  EXPECT_EQ(events, expected);
  const ModelPhysicsWorld& world = physics.model.physics;
  for (const void* part : {static_cast<const void*>(world.configuration), static_cast<const void*>(world.dispatcher),
                           static_cast<const void*>(world.broadphase), static_cast<const void*>(world.solver),
                           static_cast<const void*>(world.world), static_cast<const void*>(world.filter)})
    EXPECT_EQ(part, nullptr);
  for (const ModelRigidBody& body : physics.bodies) {
    EXPECT_EQ(body.shape, nullptr);
    EXPECT_EQ(body.body, nullptr);
    EXPECT_EQ(body.motionState, nullptr);
  }
  for (const ModelJoint& joint : physics.joints) EXPECT_EQ(joint.constraint, nullptr);
}

TEST(ModelPhysics, RecordsThatOwnNothingKeepTheirPointers) {
  PhysicsModel physics;
  // Shape 7 was never given to the world or to a body, so the record is the only way the release
  // could reach it.
  Shape* kept = new Shape(7);
  physics.bodies[1].mode = 1;
  physics.bodies[1].shape = kept;
  physics.joints[0].mode = 1;
  // Kept to compare the address after the release; it is not read through.
  const btTypedConstraint* joint = physics.joints[0].constraint;
  EXPECT_EQ(MV1_ReleaseModelPhysics(&physics.model), 0);
  EXPECT_EQ(physics.bodies[1].shape, kept);
  EXPECT_NE(physics.bodies[1].body, nullptr);
  EXPECT_EQ(physics.joints[0].constraint, joint);
  EXPECT_EQ(physics.joints[1].constraint, nullptr);
  events.clear();
  // The log is emptied first, so the single entry shows that the shape was still alive until this
  // delete.
  delete kept;
  EXPECT_EQ(events, std::vector<std::string>{"delete shape 7"});
}

TEST(ModelPhysics, WithoutAWorldThePartsAreStillDeleted) {
  ModelPhysicsWorld physics{};
  physics.configuration = new Counted<btDefaultCollisionConfiguration>("delete configuration");
  physics.dispatcher = new Counted<btCollisionDispatcher>("delete dispatcher", physics.configuration);
  physics.filter = new Filter;
  events.clear();
  // The result is -1 for want of a world, yet the parts that exist are deleted in the same order
  // as with one. The null broadphase and solver are passed over.
  EXPECT_EQ(MV1_DestroyPhysicsWorld(&physics), -1);
  EXPECT_EQ(events, (std::vector<std::string>{"delete filter", "delete dispatcher", "delete configuration"}));
  EXPECT_EQ(physics.configuration, nullptr);
  EXPECT_EQ(physics.dispatcher, nullptr);
  EXPECT_EQ(physics.filter, nullptr);
  events.clear();
  // The first call set the pointers to null, so a second one finds nothing to delete and still
  // returns -1.
  EXPECT_EQ(MV1_DestroyPhysicsWorld(&physics), -1);
  EXPECT_TRUE(events.empty());
}

}  // namespace
