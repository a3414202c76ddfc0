#pragma once
// The model records: a ModelBase (handle type 13) holds the shared data of
// one model, a Model (type 14) one drawable instance of it. Whoever creates
// the handles fills these records; the manager, the drawing and the back
// ends read them and release what they own.
#include <cstdint>

#include "Core/Handle.h"
#include "Model/ModelMatrix.h"

class btCollisionObject;
class btCollisionShape;
class btCollisionConfiguration;
class btDispatcher;
class btBroadphaseInterface;
class btConstraintSolver;
class btDynamicsWorld;
class btMotionState;
class btOverlapFilterCallback;
class btTypedConstraint;
struct ModelFrame;
struct ModelHandleEntry;
struct ModelMesh;
struct ModelMeshBase;

// One shared vertex and index buffer of a model base, holding the triangle
// lists of one class. The back end keeps its device objects in `platform`.
struct MV1VertexBuffer {
  int32_t vertexTotal, indexTotal;
  uint8_t* vertexImage;
  uint16_t* indexImage;
  int32_t stride;
  int32_t skinClass, bump;
  MV1VertexBuffer* next;
  MV1VertexBuffer* previous;
  void* platform[2];  // vertex and index buffer
  uint32_t fvf;
};

// Buffer classes: skin class (0 rigid, 1 four bones or an instanced rigid
// list, 2 eight bones) x bump x texture-coordinate column.
constexpr int MV1_SkinClasses = 3, MV1_BumpClasses = 2, MV1_Columns = 9;
struct MV1BufferChains {
  MV1VertexBuffer* head[MV1_SkinClasses][MV1_BumpClasses][MV1_Columns];
  MV1VertexBuffer* tail[MV1_SkinClasses][MV1_BumpClasses][MV1_Columns];
  int32_t count[MV1_SkinClasses][MV1_BumpClasses][MV1_Columns];
  int32_t total;
  uint8_t built;
  int32_t copyCount;
};

// A block the record may own: freed (when owned) by the terminate callback.
struct ModelOwnedBlock {
  void* data;
  uint8_t owned;
};
// A cache block with its valid byte.
struct ModelCacheBlock {
  void* data;
  uint8_t valid;
};

// The change marks of one node: its own bit and, for a node with
// descendants, the masks over its whole subtree, word by word from `word`.
struct ModelChangeDesc {
  uint32_t ownBit;
  const uint32_t* subtreeMasks;  // null: no descendants
  int32_t wordCount;
};
struct ModelChangeInfo {
  const ModelChangeDesc* desc;
  uint32_t* word;  // in the model's change-flag block
};

// Diffuse, ambient, specular, emissive.
struct ModelColourScales {
  float scale[4][4];
};

// The local values a model, frame or mesh is given and what it ends up
// with after its parents' values are applied.
struct ModelDrawValues {
  uint8_t visible;
  uint8_t scalesSet;
  ModelColourScales scales;
  float opacity;
};

// ---- Shared data of a ModelBase

struct ModelFrameBase {
  int32_t meshCount;
  float boxMin[3], boxMax[3];  // in the frame's space
  int32_t noCulling;
  int32_t recomputeOnRelink;  // read when an attachment slot goes
  ModelOwnedBlock data;
};

struct ModelMaterialBase {
  int32_t kind;  // 0 plain, 1 and 2 toon, 3-8 further families
  int32_t useNormalMap, normalMapTexture;
  float outlineWidth;
  int32_t sphereMapTexture;
};

struct ModelTextureBase {
  int32_t graph;
  int32_t graphSemiTransparent;
  int32_t useAlternative, alternativeGraph, alternativeSemiTransparent;
  int32_t missing;  // its file failed to load
  ModelOwnedBlock names[3][2];  // three pairs, each pair freed under its first flag
  ModelOwnedBlock extra[2];
};

// One vertex of a mesh: position, normal, diffuse and specular colour
// (0xAARRGGBB), up to eight UV pairs.
struct ModelMeshVertex {
  float position[3];
  float normal[3];
  uint32_t diffuse, specular;
  float uv[8][2];
};

// Skinning kinds of a triangle list: rigid, up to four bones, up to eight
// bones, or free-bone influence lists skinned on the processor.
enum ModelSkinKind : int32_t { ModelSkin_Rigid = 0, ModelSkin_Four = 1, ModelSkin_Eight = 2, ModelSkin_Free = 3 };

struct ModelMeshBase {
  int32_t useVertexDiffuse, useVertexSpecular;
  int32_t hasTranslucentVertex;  // a vertex with diffuse alpha below 255
  uint8_t cullMode;
  uint8_t semiTransparentGroup;  // 0 first group, else second
  int32_t uvSetCount;
  int32_t vertexCount;
  ModelMeshVertex* vertices;
  int32_t triangleListCount;
  int32_t firstTriangleList;  // index into the base's triangle-list array
  int32_t materialIndex;
  int32_t frameIndex;
  int32_t hasShapes;
  ModelOwnedBlock data;
};

// One bone influence of a free-bone list's vertex.
struct ModelInfluence {
  int32_t bone;  // entry of the list's bones; -1 ends the vertex's influences
  float weight;
};

// A part of a mesh drawn with one matrix set. Vertices are indices into the
// mesh's vertex array with their bone influences; bone indices select
// entries of `bones`, which name frames of the base.
struct ModelTriangleListBase {
  int32_t meshIndex;
  int32_t skinKind;
  int32_t useTangents;
  int32_t vertexCount;
  const int32_t* meshVertex;   // per vertex: index into the mesh's vertices
  const uint8_t* boneIndices;  // per vertex: 4 or 8 bytes (skinned kinds)
  const float* boneWeights;    // per vertex: 4 or 8 floats
  const float* tangents;       // per vertex: tangent, binormal (6 floats)
  int32_t maxInfluences;       // free-bone lists: influences per vertex
  const ModelInfluence* influences;
  int32_t indexCount;
  const uint16_t* indices;
  int32_t outlineIndexCount;   // outline triangles after the mesh's own
  const uint16_t* outlineIndices;
  int32_t boneCount;
  const int32_t* bones;  // frame indices
  int32_t instancesPerBuffer;  // copies of the list in an instancing base's buffer
  uint8_t uploaded;  // a free-bone list skinned on the processor in this mesh draw
  // Where the hardware buffers put it (filled when they are built).
  MV1VertexBuffer* vertexBuffer;
  int32_t baseVertex;
  int32_t startIndex;
  int32_t outlineStartIndex;
  // Direct3D 9 fixed-function copies, made on first draw: the vertices and
  // the outline vertices (16-byte aligned inside outlineBlock).
  uint8_t* fixedVertices;
  uint8_t* outlineVertices;
  void* outlineBlock;
  ModelOwnedBlock data;
};

// One vertex offset of a shape.
struct ModelShapeOffset {
  int32_t meshVertex;
  float position[3];
  float normal[3];
};
struct ModelShapeBase {
  int32_t meshIndex;
  int32_t offsetCount;
  const ModelShapeOffset* offsets;
  ModelOwnedBlock data;
};

// A counted record owning two blocks.
struct ModelExtraBase {
  ModelOwnedBlock blocks[2];
};

struct ModelBaseHandleEntry {
  HandleHeader header;
  int32_t useCount;
  uint8_t creatorHolds;  // the creator's reference, given up by its one delete
  ModelHandleEntry* firstInstance;
  ModelHandleEntry* lastInstance;
  int32_t instanceCount;
  int32_t noCulling;
  int32_t sortByMaterial;
  int32_t premultipliedAlpha;
  int32_t instancing;  // the hardware buffers hold copies of each rigid list
  // A model's queued instances are blocks of matricesPerInstance matrices;
  // frame f's is entry frameMatrixOffset + f of a block.
  int32_t matricesPerInstance, frameMatrixOffset;
  int32_t frameCount;
  ModelFrameBase* frames;
  const int32_t* frameParents;  // per frame: parent index, -1 for a top-level frame
  int32_t materialCount;
  ModelMaterialBase* materials;
  int32_t textureCount;
  ModelTextureBase* textures;
  uint8_t texturesApart;
  int32_t meshCount;
  ModelMeshBase* meshes;
  int32_t triangleListCount;
  ModelTriangleListBase* triangleLists;
  int32_t shapeCount;
  ModelShapeBase* shapes;
  int32_t hasPhysics;
  int32_t rigidBodyCount;
  int32_t jointCount;
  int32_t extraCount;
  ModelExtraBase* extras;
  void* vertexData;
  void* vertexDataParts[8];
  int32_t vertexDataSizes[8];
  void* data;
  void* chain;  // further allocations, each node's first word naming the next
  MV1BufferChains buffers;
};

// ---- Per instance

struct ModelMaterial {
  const ModelMaterialBase* base;
  Color4F diffuse, ambient, specular, emissive;
  float power;
  int32_t typeParameters[4];
  int32_t textureCount, diffuseTexture, secondTexture, secondTextureBlend;
  int32_t useSpecularMap, specularMapTexture;
  int32_t toonDiffuseTexture, toonDiffuseBlend;  // -1, -2: the default ramps
  int32_t toonSpecularTexture, toonSpecularBlend;
  int32_t sphereMapTexture, sphereMode;
  int32_t blendMode, blendParameter;
  int32_t alphaTest, alphaFunction, alphaReference;
  int32_t colourOffset[3];
  float outlineWidth, outlineMinWidth;
  float outlineColour[4];
};

struct ModelTexture {
  const ModelTextureBase* base;
  int32_t addressU, addressV;  // D3DTEXTUREADDRESS values
  float scaleU, scaleV;
  int32_t filterMode;  // 0 nearest, 1 linear, 2 anisotropic
  int32_t useUserGraph, userGraph, userGraphSemiTransparent;
  int32_t useInstanceGraph, instanceGraph, instanceGraphSemiTransparent;
  int32_t instanceGraphNotUsed;
  ModelOwnedBlock names[3][2];
};

struct ModelTriangleList {
  float* positions;  // morphed positions, 3 floats per list vertex
  void* vertexBuffer;  // the instance's own device copy of the list's vertices
};

struct ModelShapeVertex {
  float position[3];
  float normal[3];
};

struct ModelMesh {
  ModelFrame* frame;
  const ModelMeshBase* base;
  ModelMaterial* material;
  ModelChangeInfo change;
  ModelDrawValues local;
  ModelDrawValues accumulated;  // scalesSet: valid
  uint8_t semiTransparencyKnown;
  uint8_t semiTransparent;
  int32_t blendMode, blendParameter;  // -1: the material's
  ModelTriangleList* triangleLists;  // per triangle list of a shaped mesh, else null
  ModelShapeVertex* shapeVertices;  // the morphed mesh vertices of a shaped mesh
  ModelCacheBlock cache[2];
  void* chainedCache;
};

struct ModelFrame {
  ModelHandleEntry* model;
  const ModelFrameBase* base;
  ModelFrame* parent;
  ModelFrame* firstChild;
  ModelFrame* nextSibling;
  ModelChangeInfo matrixChange;
  ModelChangeInfo drawChange;
  ModelDrawValues local;
  ModelDrawValues accumulated;  // scalesSet: valid
  uint8_t refreshPending;
  uint8_t shapesChanged;
  Matrix3x4D worldD;
  Matrix3x4F world;
  uint8_t useTextureMatrix;
  Matrix4F textureMatrix;
  int32_t meshCount;
  ModelMesh* meshes;
  uint8_t recompute;
  ModelCacheBlock cache[4];
  void* chainedCache;
};

struct ModelAttachSlot {
  uint8_t inUse;
  // Starts with ModelAttachData.
  void* data;
};
// The frames an attachment links: the data's count of frame pointers.
struct ModelAttachData {
  int32_t linkCount;
  ModelFrame** links;
};
struct ModelFrameLink {
  uint8_t flag;
  void* pointer;
};

// Objects of the Bullet library a model owns.
struct ModelRigidBody {
  int32_t mode;  // 0: the record owns physics objects
  btCollisionShape* shape;  // deleted with the model
  btCollisionObject* body;   // both belong to the world
  btMotionState* motionState;
};
struct ModelJoint {
  int32_t mode;  // 0: the joint has a constraint
  btTypedConstraint* constraint;  // belongs to the world
};
// The world and what it is built from, in the order they are made.
struct ModelPhysicsWorld {
  btCollisionConfiguration* configuration;
  btDispatcher* dispatcher;
  btBroadphaseInterface* broadphase;
  btConstraintSolver* solver;
  btDynamicsWorld* world;
  btOverlapFilterCallback* filter;
};

// An animation attached to a model's shapes: its current value per shape.
struct ModelShapeAttachment {
  uint8_t inUse;
  uint8_t shapesOff;
  float blendRate;
  const float* values;
};

struct ModelHandleEntry {
  HandleHeader header;
  void* data;
  ModelHandleEntry* previousInstance;
  ModelHandleEntry* nextInstance;
  int32_t baseHandle;
  ModelBaseHandleEntry* base;
  uint8_t* changeFlags;
  int32_t changeFlagBytes;
  ModelDrawValues values;
  ModelFrame* frames;
  ModelMesh* meshes;
  ModelMaterial* materials;
  ModelTexture* textures;
  uint8_t texturesApart;
  int32_t attachUsed, attachCount;
  ModelAttachSlot* attachSlots;
  ModelFrameLink* frameLinks;  // frame count x slot count
  ModelCacheBlock cache[4];
  void* chainedCache;
  uint8_t matricesCurrent, attachmentsCurrent, linksChanged;
  uint8_t drawPending;
  int32_t zEnable, zWriteEnable, zCompare, depthBias;
  uint8_t wireframe;
  // The outline pass is off with the built-in shaders, or with the user's.
  uint8_t meshPassOff, outlineOff, userShaderOutlineOff;
  uint8_t shapesNeedUpdate;
  uint8_t shapesFrozen;
  // Per base shape: its mode (0 animated: the rate plus the attachments'
  // values, 1 the rate alone, others ignored) and rate.
  int32_t* shapeModes;
  float* shapeRates;
  int32_t shapeAttachmentCount;
  ModelShapeAttachment* shapeAttachments;
  int32_t instanceMatrixCount;
  Matrix3x4F* instanceMatrices;
  ModelRigidBody* rigidBodies;
  ModelJoint* joints;
  ModelPhysicsWorld physics;
};

// The drawn graph of an instance texture, by the order of preference: the
// user graph, the instance graph, the base's alternative graph, the base
// graph; with its semi-transparency flag.
int MV1_GetTextureGraph(const ModelTexture* texture, int* semiTransparent);
