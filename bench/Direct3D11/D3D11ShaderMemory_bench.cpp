// Where the Direct3D 11 start's resident memory goes: the base pack's pixel
// shaders by group, made and then drawn with once, beside as many one-line
// shaders. Reads the built pack (run from the build folder); under Wine the
// device's own thread does the work, so every step waits for it.
#include <d3d11.h>
#include <d3dcompiler.h>
#include <psapi.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Uses the working set, the pages now in physical memory. The system can trim it, so a difference
// between two readings may come out small or even negative.
double ResidentKB() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return static_cast<double>(counters.WorkingSetSize) / 1024;
}

// A view of one shader's bytecode that owns nothing: the pack or the compiled vector it points
// into must outlive it and must not be resized meanwhile.
struct Code {
  const uint8_t* bytes;
  size_t size;
};

// The pack's entries: N 16-bit sizes, then the bodies.
std::vector<Code> PackEntries(const std::vector<uint8_t>& pack, size_t count) {
  std::vector<Code> entries;
  // A pack too short for its size table gives no entries; for 258 entries the table takes 516
  // bytes. A missing file, read as an empty pack, ends here too.
  if (pack.size() < 2 * count) return entries;
  size_t at = 2 * count;
  for (size_t i = 0; i < count; ++i) {
    // Sizes are little-endian: the bytes 0x34, 0x12 give 0x1234, or 4660.
    const size_t size = pack[2 * i] | pack[2 * i + 1] << 8;
    // A body running past the end discards the entries found so far, so the caller gets a full set
    // or none.
    if (at + size > pack.size()) return {};
    entries.push_back({pack.data() + at, size});
    at += size;
  }
  return entries;
}

struct Device {
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  IDXGISwapChain* chain = nullptr;
  ID3D11RenderTargetView* target = nullptr;

  // Waits until the device's thread has done everything asked so far.
  void Finish() {
    // An event query turns signalled once the device has finished the commands issued before it.
    // It takes End without a Begin, and GetData with flags 0 also flushes the queued commands, so
    // the wait can end.
    const D3D11_QUERY_DESC description{D3D11_QUERY_EVENT, 0};
    ID3D11Query* query = nullptr;
    if (FAILED(device->CreateQuery(&description, &query))) return;
    context->End(query);
    BOOL done = FALSE;
    while (context->GetData(query, &done, sizeof done, 0) != S_OK) Sleep(1);
    query->Release();
  }
};

// Opens a 640 x 480 window and device, and sets the state shared by the later draws: viewport,
// render target and triangle strips. Measure relies on this and sets just the pixel shader.
bool OpenDevice(Device& out) {
  HWND window = CreateWindowW(L"STATIC", L"shader memory", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                              nullptr, nullptr, nullptr);
  DXGI_SWAP_CHAIN_DESC description{};
  description.BufferDesc.Width = 640;
  description.BufferDesc.Height = 480;
  description.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  description.SampleDesc.Count = 1;
  description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  description.BufferCount = 1;
  description.OutputWindow = window;
  description.Windowed = TRUE;
  if (FAILED(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                           &description, &out.chain, &out.device, nullptr, &out.context)))
    return false;
  ID3D11Texture2D* back = nullptr;
  out.chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back));
  out.device->CreateRenderTargetView(back, nullptr, &out.target);
  // The view keeps its own reference to the back buffer, so this one can go.
  back->Release();
  const D3D11_VIEWPORT viewport{0, 0, 640, 480, 0, 1};
  out.context->RSSetViewports(1, &viewport);
  out.context->OMSetRenderTargets(1, &out.target, nullptr);
  out.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  return true;
}

// One-line pixel shaders, each returning its own colour.
std::vector<std::vector<uint8_t>> TrivialShaders(int count) {
  std::vector<std::vector<uint8_t>> shaders;
  for (int i = 0; i < count; ++i) {
    // The index goes into the colour, so no two sources are alike: shader 64 returns red 64 / 256
    // = 0.25. Identical shaders could be shared and would then cost too little.
    const std::string source =
        "float4 main() : SV_Target0 { return float4(" + std::to_string(i) + ".0 / 256.0, 0.0, 0.0, 1.0); }";
    ID3DBlob* code = nullptr;
    if (FAILED(D3DCompile(source.data(), source.size(), "trivial", nullptr, nullptr, "main", "ps_4_0", 0, 0, &code,
                          nullptr)))
      return {};
    const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
    shaders.emplace_back(bytes, bytes + code->GetBufferSize());
    code->Release();
  }
  return shaders;
}

// Resident growth of making `codes` as pixel shaders, then of one draw with
// each.
struct Cost {
  // madeKB and drawnKB are differences between two readings; bytes is the bytecode size handed to
  // the device.
  double madeKB = 0, drawnKB = 0;
  size_t bytes = 0;
};

// Needs the vertex buffer, layout and vertex shader already bound. Creation and drawing are
// separate passes with a Finish after each, so work the device puts off until a shader's first
// draw shows in drawnKB and not in madeKB.
Cost Measure(Device& d3d, const std::vector<Code>& codes) {
  Cost cost;
  std::vector<ID3D11PixelShader*> shaders;
  // Read anew on each call, so memory taken by earlier groups is not charged to this one.
  double before = ResidentKB();
  for (const Code& code : codes) {
    ID3D11PixelShader* shader = nullptr;
    if (SUCCEEDED(d3d.device->CreatePixelShader(code.bytes, code.size, nullptr, &shader))) shaders.push_back(shader);
    // Counted whether or not the shader could be created.
    cost.bytes += code.size;
  }
  d3d.Finish();
  cost.madeKB = ResidentKB() - before;
  before = ResidentKB();
  for (ID3D11PixelShader* shader : shaders) {
    d3d.context->PSSetShader(shader, nullptr, 0);
    // Four vertices of the strip make two triangles, which cover the whole target.
    d3d.context->Draw(4, 0);
  }
  d3d.Finish();
  cost.drawnKB = ResidentKB() - before;
  return cost;
}

}  // namespace

int main() {
  std::vector<uint8_t> pack;
  if (FILE* file = std::fopen("Source/Library/shaders/base.pack", "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) pack.insert(pack.end(), buffer, buffer + n);
    std::fclose(file);
  }
  // The base pack's order: 7 vertex kinds, 14 untextured, 4 x 56 textured,
  // 10 masks, 2 copy vertex shaders and the copy pixel shader.
  const std::vector<Code> entries = PackEntries(pack, 258);
  // Taken after the pack is loaded, so the pack's own bytes are already in the baseline.
  const double bare = ResidentKB();
  Device d3d;
  // The entries are tested first, so without a pack no window or device is opened.
  if (entries.empty() || !OpenDevice(d3d)) {
    std::printf("shader memory: no base pack in Source/Library/shaders or no device\n");
    return 1;
  }
  d3d.Finish();
  const double deviceOnly = ResidentKB();
  // A full-screen strip through the copy vertex shader, for every draw.
  const Code& copyVertex = entries[255];
  ID3D11VertexShader* vertexShader = nullptr;
  ID3D11InputLayout* layout = nullptr;
  // Two floats each for position and two texture coordinates, at bytes 0, 8 and 16 of a 24-byte
  // vertex. This must match the rows of strip.
  const D3D11_INPUT_ELEMENT_DESC elements[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0}};
  // Each row is x, y, then the same u, v twice. Clip space has y upwards and textures have v
  // downwards, so the bottom left corner (-1, -1) takes (0, 1).
  const float strip[4][6] = {{-1, -1, 0, 1, 0, 1}, {-1, 1, 0, 0, 0, 0}, {1, -1, 1, 1, 1, 1}, {1, 1, 1, 0, 1, 0}};
  const D3D11_BUFFER_DESC bufferDescription{sizeof strip, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
  const D3D11_SUBRESOURCE_DATA stripData{strip, 0, 0};
  ID3D11Buffer* vertices = nullptr;
  d3d.device->CreateVertexShader(copyVertex.bytes, copyVertex.size, nullptr, &vertexShader);
  // The layout is checked against the input signature in the vertex shader's bytecode, which is
  // why that is passed again.
  d3d.device->CreateInputLayout(elements, 3, copyVertex.bytes, copyVertex.size, &layout);
  d3d.device->CreateBuffer(&bufferDescription, &stripData, &vertices);
  const UINT stride = sizeof strip[0], offset = 0;
  d3d.context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
  d3d.context->IASetInputLayout(layout);
  d3d.context->VSSetShader(vertexShader, nullptr, 0);
  d3d.Finish();

  // The buffer, layout and vertex shader are in this reading, so they stay out of the pixel
  // shaders' figures.
  const double opened = ResidentKB();
  // As many as the pack has pixel shaders: 14 + 224 + 10 + 1 = 249. The first pays for the
  // device's first draw, and the other 248 form the peer.
  const std::vector<std::vector<uint8_t>> trivial = TrivialShaders(249);
  std::vector<Code> trivialCodes;
  for (const auto& code : trivial) trivialCodes.push_back({code.data(), code.size()});
  // The device's first draw, and its first draw that samples, are one-time
  // costs whatever the shader: they are taken first, on their own.
  const Cost first = Measure(d3d, {trivialCodes.front()});
  // Entry 257 is the copy pixel shader, the last in the pack. No image is bound yet.
  const Cost firstSampling = Measure(d3d, {entries[257]});
  // Then with a 256 x 256 image bound to both texture slots.
  const std::vector<uint32_t> pixels(256 * 256, 0x80FF8040u);
  const D3D11_TEXTURE2D_DESC imageDescription{
      256, 256, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
  const D3D11_SUBRESOURCE_DATA imageData{pixels.data(), 256 * 4, 0};
  ID3D11Texture2D* image = nullptr;
  ID3D11ShaderResourceView* views[2] = {};
  d3d.device->CreateTexture2D(&imageDescription, &imageData, &image);
  d3d.device->CreateShaderResourceView(image, nullptr, &views[0]);
  views[1] = views[0];
  // The image stays bound from here on, so the peer and all the groups are drawn under the same
  // state.
  d3d.context->PSSetShaderResources(0, 2, views);
  const Cost firstImage = Measure(d3d, {entries[257]});
  const Cost peer = Measure(d3d, std::vector<Code>(trivialCodes.begin() + 1, trivialCodes.end()));
  // Copies the views, not the bytecode, so entries and pack must stay as they are.
  const auto range = [&](size_t from, size_t count) {
    return std::vector<Code>(entries.begin() + from, entries.begin() + from + count);
  };
  // The ranges join up from entry 7 to 254, then take 257. Entries 0 to 6 and 255 to 256 are
  // vertex shaders and are left out. A change in the pack's order must be carried over here and to
  // the indices 255 and 257 above.
  const struct {
    const char* what;
    std::vector<Code> codes;
  } groups[] = {{"untextured (14)", range(7, 14)},
                {"textured, single (56)", range(21, 56)},
                {"textured, cross-fade (56)", range(77, 56)},
                {"textured, wipe (56)", range(133, 56)},
                {"textured, alpha mask (56)", range(189, 56)},
                {"masks (10)", range(245, 10)},
                {"copy (1)", range(257, 1)}};
  std::printf(
      "resident before the device: %.0f KB, with it open: %.0f KB, after its first buffer, layout and vertex "
      "shader: %.0f KB\n",
      bare, deviceOnly, opened);
  std::printf("first draw of the device (one-line shader): %.0f KB\n", first.drawnKB);
  std::printf("first draw that samples (the copy shader): %.0f KB, then with an image bound: %.0f KB\n",
              firstSampling.drawnKB, firstImage.drawnKB);
  std::printf("%-28s %8s %10s %10s %12s %12s\n", "base pack group", "DXBC KB", "made KB", "drawn KB", "peer made",
              "peer drawn");
  Cost total;
  for (const auto& group : groups) {
    const Cost cost = Measure(d3d, group.codes);
    // Scales the peer's cost to the group's number of shaders. If the 248 peers took 1240 KB, a
    // group of 56 is set beside 1240 * 56 / 248 = 280 KB.
    const double share = static_cast<double>(group.codes.size()) / (trivialCodes.size() - 1);
    std::printf("%-28s %8.1f %10.0f %10.0f %12.0f %12.0f\n", group.what, cost.bytes / 1024.0, cost.madeKB, cost.drawnKB,
                peer.madeKB * share, peer.drawnKB * share);
    total.madeKB += cost.madeKB;
    total.drawnKB += cost.drawnKB;
    total.bytes += cost.bytes;
  }
  // The peer has one shader fewer than the pack, so its cost is scaled up: 1240 KB becomes 1245
  // KB.
  std::printf("%-28s %8.1f %10.0f %10.0f %12.0f %12.0f\n", "all 249 pixel shaders", total.bytes / 1024.0, total.madeKB,
              total.drawnKB, peer.madeKB * 249 / 248, peer.drawnKB * 249 / 248);
  // The working set may not have grown for the peer; the ratio is then printed as 0 instead of
  // dividing by zero or a negative number.
  std::printf("ratio to the one-line shaders: made %.2f, drawn %.2f\n",
              peer.madeKB > 0 ? total.madeKB / (peer.madeKB * 249 / 248) : 0.0,
              peer.drawnKB > 0 ? total.drawnKB / (peer.drawnKB * 249 / 248) : 0.0);
  std::printf("resident at the end: %.0f KB\n", ResidentKB());
  return 0;
}
