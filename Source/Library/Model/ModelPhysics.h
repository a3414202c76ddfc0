#pragma once
// The tear-down of a model's physics world (Bullet). Worlds are made by
// whoever creates the model; the model's delete takes them apart.
struct ModelHandleEntry;
struct ModelPhysicsWorld;

// The world first, then what the model's records own, so that no body or
// constraint the world still holds refers to a freed object. 0.
int MV1_ReleaseModelPhysics(ModelHandleEntry* model);
// Constraints, then collision objects (with their motion states), last
// first; then the world's parts, the filter before the world and the
// configuration last. -1 when there is no world; the other parts are
// deleted all the same.
int MV1_DestroyPhysicsWorld(ModelPhysicsWorld* physics);
