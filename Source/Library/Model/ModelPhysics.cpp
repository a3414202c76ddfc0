/*
 * Frees a model's Bullet objects in two stages. The world goes first, taking the constraints,
 * bodies and motion states it holds; then the model's own records are put in order, which means
 * deleting the shapes and dropping pointers to what the world has already freed.
 */
#include "Model/ModelPhysics.h"

#include <btBulletDynamicsCommon.h>

#include "Model/ModelRecords.h"

namespace {

template <typename Object>
void DeleteAndClear(Object*& object) {
  delete object;
  object = nullptr;
}

}  // namespace

int MV1_ReleaseModelPhysics(ModelHandleEntry* model) {
  MV1_DestroyPhysicsWorld(&model->physics);
  const ModelBaseHandleEntry* base = model->base;
  for (int i = 0; i < base->rigidBodyCount; ++i) {
    ModelRigidBody& body = model->rigidBodies[i];
    if (body.mode != 0) continue;
    // The shape outlives the world because bodies refer to it; body and motion state are only
    // cleared, having been deleted with the world.
    DeleteAndClear(body.shape);
    body.body = nullptr;
    body.motionState = nullptr;
  }
  for (int i = 0; i < base->jointCount; ++i)
    if (model->joints[i].mode == 0) model->joints[i].constraint = nullptr;
  return 0;
}

int MV1_DestroyPhysicsWorld(ModelPhysicsWorld* physics) {
  const int result = physics->world ? 0 : -1;
  if (btDynamicsWorld* world = physics->world) {
    // Counting down keeps the remaining indices valid while each removal shrinks the array.
    for (int i = world->getNumConstraints() - 1; i >= 0; --i) {
      btTypedConstraint* constraint = world->getConstraint(i);
      world->removeConstraint(constraint);
      delete constraint;
    }
    btCollisionObjectArray& objects = world->getCollisionObjectArray();
    for (int i = objects.size() - 1; i >= 0; --i) {
      btCollisionObject* object = objects[i];
      // The motion state has to be fetched before its body is deleted.
      if (btRigidBody* body = btRigidBody::upcast(object)) delete body->getMotionState();
      world->removeCollisionObject(object);
      delete object;
    }
  }
  DeleteAndClear(physics->filter);
  DeleteAndClear(physics->world);
  DeleteAndClear(physics->solver);
  DeleteAndClear(physics->broadphase);
  DeleteAndClear(physics->dispatcher);
  DeleteAndClear(physics->configuration);
  return result;
}
