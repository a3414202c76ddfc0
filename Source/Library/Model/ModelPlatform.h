#pragma once
// The road from the model manager and drawing to the hardware back end that
// runs: each operation is a member of the back end's model record, and its
// dispatcher MV1_<operation>_Platform hands its arguments to the record the
// graphics selector names. Without a record (software, or a back end that
// draws no models), or for a member the record leaves null, a dispatcher
// returns 0 and does nothing.
struct ModelBaseHandleEntry;
struct ModelHandleEntry;
struct ModelMesh;

// X(operation, parameters, arguments); every one returns 0 or -1.
#define ZAZUZ_MODEL_ROUTED_OPERATIONS(X)                                                                    \
  /* The vertex and index buffers of a base, its triangle lists copied copyCount times. */                  \
  X(BuildModelBaseBuffers, (ModelBaseHandleEntry * base, int copyCount, int fromLoaderThread),              \
      (base, copyCount, fromLoaderThread))                                                                  \
  X(ReleaseModelBaseBuffers, (ModelBaseHandleEntry * base), (base))                                         \
  /* The instance's own buffers of its shaped meshes. */                                                    \
  X(BuildModelShapeBuffers, (ModelHandleEntry * model, int fromLoaderThread), (model, fromLoaderThread))    \
  X(ReleaseModelBuffers, (ModelHandleEntry * model), (model))                                               \
  /* What the back end keeps for all models, at the manager's end. */                                       \
  X(ShutdownBackEnd, (), ())                                                                                \
  /* The morphed positions into the instance's buffers, when its shapes changed. */                         \
  X(ApplyShapeMorph, (ModelHandleEntry * model), (model))                                                   \
  X(ApplyModelDrawState, (ModelHandleEntry * model), (model))                                               \
  /* triangleList -1: every list of the mesh. */                                                            \
  X(RenderMesh, (ModelMesh * mesh, int triangleList), (mesh, triangleList))                                 \
  X(FinishModelDraw, (), ())

struct ModelBackend {
#define ZAZUZ_MODEL_MEMBER(operation, parameters, arguments) int(*operation) parameters;
  ZAZUZ_MODEL_ROUTED_OPERATIONS(ZAZUZ_MODEL_MEMBER)
#undef ZAZUZ_MODEL_MEMBER
};

#define ZAZUZ_MODEL_DISPATCHER(operation, parameters, arguments) int MV1_##operation##_Platform parameters;
ZAZUZ_MODEL_ROUTED_OPERATIONS(ZAZUZ_MODEL_DISPATCHER)
#undef ZAZUZ_MODEL_DISPATCHER
