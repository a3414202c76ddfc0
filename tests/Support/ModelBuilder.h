#pragma once
// Model records built the way a model loader would leave them: a ModelBase
// handle whose arrays hang on its allocation chain (so that its terminate
// callback frees them), and Model instances whose arrays share one block.
// Frames and meshes get change bits in depth-first order, so that a
// frame's subtree is one run of bits.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Handle.h"
#include "Core/Memory.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDrawState.h"
#include "Model/Model.h"
#include "Model/ModelRecords.h"

namespace model_test {

struct TriangleListDesc {
  int skinKind = ModelSkin_Rigid;
  std::vector<int32_t> meshVertex;  // empty: every mesh vertex in order
  std::vector<uint8_t> boneIndices;
  std::vector<float> boneWeights;
  std::vector<float> tangents;
  std::vector<uint16_t> indices;
  std::vector<uint16_t> outlineIndices;
  std::vector<int32_t> bones;  // frame indices
  int maxInfluences = 0;  // free-bone lists: influences per vertex
  std::vector<ModelInfluence> influences;
};

struct MeshDesc {
  int frame = 0;
  int material = 0;
  int group = 0;
  int useVertexDiffuse = 0;
  int uvSetCount = 1;
  std::vector<ModelMeshVertex> vertices;
  std::vector<TriangleListDesc> lists;
};

struct FrameDesc {
  int parent = -1;
  float boxMin[3] = {-1, -1, -1}, boxMax[3] = {1, 1, 1};
  int noCulling = 0;
};

struct MaterialDesc {
  int kind = 0;
  Color4F diffuse{1, 1, 1, 1}, ambient{0, 0, 0, 0}, specular{0, 0, 0, 0}, emissive{0, 0, 0, 0};
  float power = 0;
  int blendMode = GraphicsBlend_Alpha, blendParameter = 255;
  int diffuseTexture = -1;
  int secondTexture = -1, secondTextureBlend = 0;
  int specularMapTexture = -1;
  int toonDiffuseTexture = -1, toonDiffuseBlend = 0;
  int toonSpecularTexture = -1, toonSpecularBlend = 0;
  int sphereMapTexture = -1, sphereMode = 0;
  int normalMapTexture = -1;
  float outlineWidth = 0, outlineMinWidth = 0;
  float outlineColour[4] = {0, 0, 0, 1};
};

struct TextureDesc {
  int graph = -1;
  int semiTransparent = 0;
};

struct ShapeDesc {
  int mesh = 0;
  std::vector<ModelShapeOffset> offsets;
};

struct ModelDesc {
  std::vector<FrameDesc> frames{FrameDesc{}};
  std::vector<MaterialDesc> materials{MaterialDesc{}};
  std::vector<TextureDesc> textures;
  std::vector<MeshDesc> meshes;
  std::vector<ShapeDesc> shapes;
  int sortByMaterial = 0;
  int noCulling = 0;
  int instancing = 0;
  int instancesPerBuffer = 1;
  int matricesPerInstance = 1, frameMatrixOffset = 0;
};

// Arrays of the base: each one a node of the base's allocation chain.
template <typename T>
T* ChainedArray(ModelBaseHandleEntry* base, size_t count) {
  constexpr size_t head = 16;  // the link word, padded to keep the array aligned
  auto* node = static_cast<uint8_t*>(Memory_AllocZero(head + sizeof(T) * (count ? count : 1), __FILE__, __LINE__));
  *reinterpret_cast<void**>(node) = base->chain;
  base->chain = node;
  return reinterpret_cast<T*>(node + head);
}

template <typename T>
const T* ChainedCopy(ModelBaseHandleEntry* base, const std::vector<T>& values) {
  if (values.empty()) return nullptr;
  T* copy = ChainedArray<T>(base, values.size());
  std::memcpy(copy, values.data(), sizeof(T) * values.size());
  return copy;
}

inline int CreateModelBase(const ModelDesc& desc) {
  const int handle = Handle_Create(HandleType_ModelBase, 0, -1);
  auto* base = Handle_GetEntry<ModelBaseHandleEntry>(handle);
  if (!base) return -1;
  base->useCount = 1;
  base->creatorHolds = 1;
  base->noCulling = desc.noCulling;
  base->sortByMaterial = desc.sortByMaterial;
  base->instancing = desc.instancing;
  base->matricesPerInstance = desc.matricesPerInstance;
  base->frameMatrixOffset = desc.frameMatrixOffset;
  base->frameCount = static_cast<int>(desc.frames.size());
  base->frames = ChainedArray<ModelFrameBase>(base, desc.frames.size());
  auto* parents = ChainedArray<int32_t>(base, desc.frames.size());
  for (size_t f = 0; f < desc.frames.size(); ++f) {
    ModelFrameBase& frame = base->frames[f];
    std::memcpy(frame.boxMin, desc.frames[f].boxMin, sizeof frame.boxMin);
    std::memcpy(frame.boxMax, desc.frames[f].boxMax, sizeof frame.boxMax);
    frame.noCulling = desc.frames[f].noCulling;
    parents[f] = desc.frames[f].parent;
  }
  base->frameParents = parents;
  base->materialCount = static_cast<int>(desc.materials.size());
  base->materials = ChainedArray<ModelMaterialBase>(base, desc.materials.size());
  for (size_t m = 0; m < desc.materials.size(); ++m) {
    base->materials[m].kind = desc.materials[m].kind;
    base->materials[m].outlineWidth = desc.materials[m].outlineWidth;
    base->materials[m].sphereMapTexture = desc.materials[m].sphereMapTexture;
    base->materials[m].useNormalMap = desc.materials[m].normalMapTexture >= 0;
    base->materials[m].normalMapTexture = desc.materials[m].normalMapTexture;
  }
  base->textureCount = static_cast<int>(desc.textures.size());
  base->textures = ChainedArray<ModelTextureBase>(base, desc.textures.size());
  for (size_t t = 0; t < desc.textures.size(); ++t) {
    base->textures[t].graph = desc.textures[t].graph;
    base->textures[t].graphSemiTransparent = desc.textures[t].semiTransparent;
    base->textures[t].alternativeGraph = -1;
  }
  base->meshCount = static_cast<int>(desc.meshes.size());
  base->meshes = ChainedArray<ModelMeshBase>(base, desc.meshes.size());
  size_t listCount = 0;
  for (const MeshDesc& mesh : desc.meshes) listCount += mesh.lists.size();
  base->triangleListCount = static_cast<int>(listCount);
  base->triangleLists = ChainedArray<ModelTriangleListBase>(base, listCount);
  int list = 0;
  for (size_t m = 0; m < desc.meshes.size(); ++m) {
    const MeshDesc& in = desc.meshes[m];
    ModelMeshBase& mesh = base->meshes[m];
    mesh.useVertexDiffuse = in.useVertexDiffuse;
    for (const ModelMeshVertex& v : in.vertices)
      if ((v.diffuse >> 24) < 255) mesh.hasTranslucentVertex = 1;
    mesh.semiTransparentGroup = static_cast<uint8_t>(in.group);
    mesh.uvSetCount = in.uvSetCount;
    mesh.vertexCount = static_cast<int>(in.vertices.size());
    mesh.vertices = const_cast<ModelMeshVertex*>(ChainedCopy(base, in.vertices));
    mesh.materialIndex = in.material;
    mesh.frameIndex = in.frame;
    mesh.firstTriangleList = list;
    mesh.triangleListCount = static_cast<int>(in.lists.size());
    ++base->frames[in.frame].meshCount;
    for (const TriangleListDesc& from : in.lists) {
      ModelTriangleListBase& to = base->triangleLists[list++];
      to.meshIndex = static_cast<int>(m);
      to.skinKind = from.skinKind;
      std::vector<int32_t> order = from.meshVertex;
      if (order.empty())
        for (int v = 0; v < mesh.vertexCount; ++v) order.push_back(v);
      to.vertexCount = static_cast<int>(order.size());
      to.meshVertex = ChainedCopy(base, order);
      to.boneIndices = ChainedCopy(base, from.boneIndices);
      to.boneWeights = ChainedCopy(base, from.boneWeights);
      to.useTangents = !from.tangents.empty();
      to.tangents = ChainedCopy(base, from.tangents);
      to.indexCount = static_cast<int>(from.indices.size());
      to.indices = ChainedCopy(base, from.indices);
      to.outlineIndexCount = static_cast<int>(from.outlineIndices.size());
      to.outlineIndices = ChainedCopy(base, from.outlineIndices);
      to.boneCount = static_cast<int>(from.bones.size());
      to.bones = ChainedCopy(base, from.bones);
      to.instancesPerBuffer = desc.instancesPerBuffer;
      to.maxInfluences = from.maxInfluences;
      to.influences = ChainedCopy(base, from.influences);
    }
  }
  base->shapeCount = static_cast<int>(desc.shapes.size());
  base->shapes = ChainedArray<ModelShapeBase>(base, desc.shapes.size());
  for (size_t s = 0; s < desc.shapes.size(); ++s) {
    base->shapes[s].meshIndex = desc.shapes[s].mesh;
    base->shapes[s].offsetCount = static_cast<int>(desc.shapes[s].offsets.size());
    base->shapes[s].offsets = ChainedCopy(base, desc.shapes[s].offsets);
    base->meshes[desc.shapes[s].mesh].hasShapes = 1;
  }
  return handle;
}

// One block carved into the instance's arrays, measured first.
class Carver {
 public:
  explicit Carver(uint8_t* block) : block_(block) {}
  template <typename T>
  T* Take(size_t count) {
    size_t at = used_;
    used_ += (sizeof(T) * count + 15) & ~size_t{15};
    return block_ ? reinterpret_cast<T*>(block_ + at) : nullptr;
  }
  size_t used() const { return used_; }

 private:
  uint8_t* block_;
  size_t used_ = 0;
};

// A Model of the base, holding the base handle as every instance does.
inline int CreateModel(int baseHandle, const ModelDesc& desc) {
  auto* base = MV1_GetModelBaseEntry(baseHandle);
  if (!base) return -1;
  const int handle = Handle_Create(HandleType_Model, 0, -1);
  auto* model = Handle_GetEntry<ModelHandleEntry>(handle);
  if (!model) return -1;
  const size_t frames = base->frameCount, meshes = base->meshCount;
  const size_t nodes = 1 + 2 * frames + meshes;  // bit 0: the whole model
  const size_t words = (nodes + 31) / 32;
  size_t shapedVertices = 0, shapedLists = 0;
  for (int m = 0; m < base->meshCount; ++m)
    if (base->meshes[m].hasShapes) {
      shapedVertices += base->meshes[m].vertexCount;
      shapedLists += base->meshes[m].triangleListCount;
    }
  ModelShapeVertex* shapeVertices = nullptr;
  ModelTriangleList* ownLists = nullptr;
  const auto carve = [&](Carver& c) {
    model->frames = c.Take<ModelFrame>(frames);
    model->meshes = c.Take<ModelMesh>(meshes);
    model->materials = c.Take<ModelMaterial>(base->materialCount);
    model->textures = c.Take<ModelTexture>(base->textureCount);
    model->changeFlags = reinterpret_cast<uint8_t*>(c.Take<uint32_t>(words));
    model->shapeRates = c.Take<float>(base->shapeCount);
    model->shapeModes = c.Take<int32_t>(base->shapeCount);
    shapeVertices = c.Take<ModelShapeVertex>(shapedVertices);
    ownLists = c.Take<ModelTriangleList>(shapedLists);
    return c.Take<ModelChangeDesc>(nodes);
  };
  Carver measure(nullptr);
  carve(measure);
  model->data = Memory_AllocZero(measure.used() + words * 4 * nodes, __FILE__, __LINE__);
  Carver carver(static_cast<uint8_t*>(model->data));
  ModelChangeDesc* descs = carve(carver);
  auto* masks = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(model->data) + carver.used());
  model->changeFlagBytes = static_cast<int>(words * 4);
  model->baseHandle = baseHandle;
  model->base = base;
  ++base->useCount;
  model->previousInstance = base->lastInstance;
  if (base->lastInstance) base->lastInstance->nextInstance = model;
  else base->firstInstance = model;
  base->lastInstance = model;
  ++base->instanceCount;
  model->values.visible = 1;
  model->values.opacity = 1;
  for (int m = 0; m < base->materialCount; ++m) {
    const MaterialDesc& in = desc.materials[m];
    ModelMaterial& out = model->materials[m];
    out.base = &base->materials[m];
    out.diffuse = in.diffuse, out.ambient = in.ambient, out.specular = in.specular, out.emissive = in.emissive;
    out.power = in.power;
    out.textureCount = in.diffuseTexture < 0 ? 0 : in.secondTexture < 0 ? 1 : 2;
    out.diffuseTexture = in.diffuseTexture;
    out.secondTexture = in.secondTexture, out.secondTextureBlend = in.secondTextureBlend;
    out.useSpecularMap = in.specularMapTexture >= 0, out.specularMapTexture = in.specularMapTexture;
    out.sphereMapTexture = in.sphereMapTexture, out.sphereMode = in.sphereMode;
    out.toonDiffuseTexture = in.toonDiffuseTexture, out.toonDiffuseBlend = in.toonDiffuseBlend;
    out.toonSpecularTexture = in.toonSpecularTexture, out.toonSpecularBlend = in.toonSpecularBlend;
    out.blendMode = in.blendMode, out.blendParameter = in.blendParameter;
    out.outlineWidth = in.outlineWidth, out.outlineMinWidth = in.outlineMinWidth;
    std::memcpy(out.outlineColour, in.outlineColour, sizeof out.outlineColour);
  }
  for (int t = 0; t < base->textureCount; ++t) {
    model->textures[t].base = &base->textures[t];
    model->textures[t].instanceGraph = -1;
    model->textures[t].addressU = model->textures[t].addressV = 1;  // wrap
    model->textures[t].scaleU = model->textures[t].scaleV = 1;
    model->textures[t].filterMode = 1;
  }
  // Frames first, each with its meshes, in depth-first order of the tree.
  std::vector<std::vector<int>> children(frames), frameMeshes(frames);
  for (size_t f = 0; f < frames; ++f)
    if (base->frameParents[f] >= 0) children[base->frameParents[f]].push_back(static_cast<int>(f));
  // Meshes are grouped by frame in the model's mesh array.
  std::vector<int> meshOrder;
  for (size_t f = 0; f < frames; ++f)
    for (size_t m = 0; m < meshes; ++m)
      if (base->meshes[m].frameIndex == static_cast<int>(f)) frameMeshes[f].push_back(static_cast<int>(m));
  int meshSlot = 0;
  for (size_t f = 0; f < frames; ++f) {
    ModelFrame& frame = model->frames[f];
    frame.model = model;
    frame.base = &base->frames[f];
    const int parent = base->frameParents[f];
    frame.parent = parent >= 0 ? &model->frames[parent] : nullptr;
    const std::vector<int>& kids = children[f];
    frame.firstChild = kids.empty() ? nullptr : &model->frames[kids[0]];
    for (size_t k = 0; k + 1 < kids.size(); ++k) model->frames[kids[k]].nextSibling = &model->frames[kids[k + 1]];
    frame.local.visible = 1, frame.local.opacity = 1;
    for (int r = 0; r < 3; ++r) frame.world.m[r][r] = 1, frame.worldD.m[r][r] = 1;
    frame.meshCount = static_cast<int>(frameMeshes[f].size());
    frame.meshes = &model->meshes[meshSlot];
    for (int m : frameMeshes[f]) {
      ModelMesh& mesh = model->meshes[meshSlot++];
      mesh.frame = &frame;
      mesh.base = &base->meshes[m];
      mesh.material = &model->materials[base->meshes[m].materialIndex];
      mesh.local.visible = 1, mesh.local.opacity = 1;
      mesh.blendMode = mesh.blendParameter = -1;
      if (mesh.base->hasShapes) {
        mesh.shapeVertices = shapeVertices;
        shapeVertices += mesh.base->vertexCount;
        mesh.triangleLists = ownLists;
        ownLists += mesh.base->triangleListCount;
        frame.shapesChanged = 1;
      }
    }
  }
  // Top-level frames are siblings in index order.
  ModelFrame* previousTop = nullptr;
  for (size_t f = 0; f < frames; ++f)
    if (!model->frames[f].parent) {
      if (previousTop) previousTop->nextSibling = &model->frames[f];
      previousTop = &model->frames[f];
    }
  // Change bits: the draw bits of a frame's subtree (itself, its meshes, its
  // descendants) are one run; the matrix bits follow all of them.
  auto* flags = reinterpret_cast<uint32_t*>(model->changeFlags);
  int nextBit = 1, nextDesc = 0;
  const auto assign = [&](ModelChangeInfo* info, int bit, int subtreeEnd) {
    ModelChangeDesc& desc = descs[nextDesc++];
    desc.ownBit = 1u << (bit % 32);
    info->desc = &desc;
    info->word = &flags[bit / 32];
    if (subtreeEnd <= bit + 1) return;
    const int firstWord = bit / 32;
    desc.wordCount = (subtreeEnd - 1) / 32 - firstWord + 1;
    uint32_t* mask = masks;
    masks += desc.wordCount;
    for (int b = bit; b < subtreeEnd; ++b) mask[b / 32 - firstWord] |= 1u << (b % 32);
    desc.subtreeMasks = mask;
  };
  std::function<int(int)> subtreeSize = [&](int f) {
    int size = 1 + static_cast<int>(frameMeshes[f].size());
    for (int k : children[f]) size += subtreeSize(k);
    return size;
  };
  std::function<void(int)> visit = [&](int f) {
    ModelFrame& frame = model->frames[f];
    const int bit = nextBit++;
    assign(&frame.drawChange, bit, bit + subtreeSize(f));
    for (int i = 0; i < frame.meshCount; ++i) assign(&frame.meshes[i].change, nextBit++, 0);
    for (int k : children[f]) visit(k);
  };
  for (size_t f = 0; f < frames; ++f)
    if (base->frameParents[f] < 0) visit(static_cast<int>(f));
  for (size_t f = 0; f < frames; ++f) assign(&model->frames[f].matrixChange, nextBit++, 0);
  // Everything changed: the first draw refreshes the whole tree and morphs
  // every shaped mesh.
  flags[0] |= 1;
  model->shapesNeedUpdate = base->shapeCount > 0;
  for (size_t f = 0; f < frames; ++f) {
    ModelFrame& frame = model->frames[f];
    *frame.drawChange.word |= frame.drawChange.desc->ownBit;
    for (int i = 0; i < frame.meshCount; ++i) *frame.meshes[i].change.word |= frame.meshes[i].change.desc->ownBit;
  }
  return handle;
}

// The small reference rasteriser: triangles in world space projected by
// the library's camera; a pixel whose centre lies inside one should hold
// the shade's colour, any other the background. Pixels within a pixel of an
// edge are not compared, nor channels within the tolerance of the expected
// value.
struct ScreenPoint {
  double x, y;
};
inline ScreenPoint Project(const float p[3]) {
  const Vector3D s = Graphics_Camera_WorldToScreenD({p[0], p[1], p[2]});
  return {s.x, s.y};
}
inline double Cross(ScreenPoint a, ScreenPoint b, ScreenPoint p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}
inline double EdgeDistance(ScreenPoint a, ScreenPoint b, ScreenPoint p) {
  return std::fabs(Cross(a, b, p)) / std::hypot(b.x - a.x, b.y - a.y);
}
using Triangle = std::array<const float*, 3>;

// The two triangles of a quad given by its corners top-left, top-right,
// bottom-left, bottom-right.
inline std::vector<Triangle> Triangles(const float (*p)[3]) { return {{p[0], p[2], p[1]}, {p[1], p[2], p[3]}}; }

// The expected colour (0xRRGGBB) at a point of triangle t with barycentric
// weights w of its corners, or kAnyColour where the rule cannot tell; a
// plain colour fills every triangle.
constexpr uint32_t kAnyColour = 0xFFFFFFFF;
class Shade {
 public:
  Shade(uint32_t colour) : colourAt_([colour](int, const double*) { return colour; }) {}
  template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<uint32_t, F, int, const double*>>>
  Shade(F colourAt) : colourAt_(std::move(colourAt)) {}
  uint32_t operator()(int t, const double w[3]) const { return colourAt_(t, w); }

 private:
  std::function<uint32_t(int, const double*)> colourAt_;
};

// The count of pixels of a width x height picture (0x00RRGGBB) away from the
// edges whose channels differ from the reference by more than `tolerance`;
// fails when the triangles cover too few pixels to tell, unless the caller
// takes the covered count to judge it.
inline int CountDiffering(const std::vector<uint32_t>& picture, int width, int height,
                          const std::vector<Triangle>& triangles, const Shade& shade, uint32_t background,
                          int tolerance = 2, int* coveredOut = nullptr) {
  int differing = 0, covered = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const ScreenPoint p = {x + 0.5, y + 0.5};
      int inside = -1;
      bool nearEdge = false;
      double w[3] = {};
      for (size_t i = 0; i < triangles.size(); ++i) {
        const Triangle& t = triangles[i];
        const ScreenPoint a = Project(t[0]), b = Project(t[1]), c = Project(t[2]);
        const double d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
        if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0)) {
          inside = static_cast<int>(i);
          const double area = d1 + d2 + d3;
          w[0] = d2 / area, w[1] = d3 / area, w[2] = d1 / area;
        }
        if (EdgeDistance(a, b, p) < 1.0 || EdgeDistance(b, c, p) < 1.0 || EdgeDistance(c, a, p) < 1.0) nearEdge = true;
      }
      if (nearEdge) continue;
      const uint32_t expected = inside >= 0 ? shade(inside, w) : background;
      const uint32_t got = picture[static_cast<size_t>(y) * width + x];
      if (expected == kAnyColour) continue;
      covered += inside >= 0;
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) >
            tolerance) {
          ++differing;
          break;
        }
    }
  if (coveredOut) {
    *coveredOut = covered;
  } else if (!triangles.empty()) {
    EXPECT_GT(covered, 400);
  }
  return differing;
}

// Mesh 0 of the desc, a quad about the centre, made a toon material with a
// red outline 4 wide: its normals point away from the centre and its outline
// triangles are wound to show their backs, which the outline pass draws.
inline void MakeOutlinedToon(ModelDesc& desc) {
  desc.materials[0].kind = 1;
  desc.materials[0].outlineWidth = 4;
  desc.materials[0].outlineColour[0] = 1;
  MeshDesc& mesh = desc.meshes[0];
  for (ModelMeshVertex& v : mesh.vertices) {
    v.normal[0] = v.position[0] > 0 ? 0.70710678f : -0.70710678f;
    v.normal[1] = v.position[1] > 0 ? 0.70710678f : -0.70710678f;
    v.normal[2] = 0;
  }
  const ScreenPoint a = Project(mesh.vertices[0].position), b = Project(mesh.vertices[2].position),
                    c = Project(mesh.vertices[1].position);
  mesh.lists[0].outlineIndices =
      Cross(a, b, c) > 0 ? std::vector<uint16_t>{0, 1, 2, 1, 3, 2} : std::vector<uint16_t>{0, 2, 1, 1, 2, 3};
}

// A Model of its own base (which its creator gives up at once), with the
// buffers of every model built; null when either fails.
inline ModelHandleEntry* CreateDrawableModel(const ModelDesc& desc) {
  const int base = CreateModelBase(desc);
  ModelHandleEntry* model = MV1_GetModelEntry(CreateModel(base, desc));
  Handle_Delete(base);
  return model && MV1_SetupAllVertexBuffers(0) == 0 ? model : nullptr;
}

}  // namespace model_test
