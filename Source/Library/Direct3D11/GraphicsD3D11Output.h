#pragma once
// The surfaces between the game's screen and the window: the output
// windows' swap chains and back buffers, and the sub back buffer of the
// game's screen size that is the back screen while it exists. The present
// scales the sub back buffer into the window's back buffer and shows it.
#include <d3d11.h>
#include <dxgi1_6.h>

#include <cstdint>

constexpr int D3D11OutputWindowMax = 256;

struct D3D11OutputWindow {
  int32_t used;
  HWND window;
  int32_t mainTarget;
  int32_t fullScreen;
  IDXGISwapChain* swapChain;
  DXGI_SWAP_CHAIN_DESC description;
  IDXGIOutput* output;
  IDXGIOutput1* output1;
  ID3D11Texture2D* backBuffer;
  D3D11_TEXTURE2D_DESC backBufferDesc;
  ID3D11ShaderResourceView* backBufferView;
  ID3D11RenderTargetView* backBufferTarget;
};

struct D3D11OutputState {
  D3D11OutputWindow windows[D3D11OutputWindowMax];
  int32_t count;
  int32_t mainIndex;
  int32_t exclusiveFullScreen;
  // The sub back buffer: the game's screen size, R8G8B8A8_UNORM.
  ID3D11Texture2D* subBackBuffer;
  ID3D11RenderTargetView* subBackBufferTarget;
  ID3D11ShaderResourceView* subBackBufferView;
  int32_t subWidth, subHeight;
  // A failed resize is logged once until a resize succeeds again; a failed
  // Present once for the whole run.
  int32_t resizeFailureLogged;
  int32_t presentFailureLogged;
};
extern D3D11OutputState Graphics_D3D11_Output;

int Graphics_D3D11_SetupOutputWindow(HWND window, int mainTarget);
int Graphics_D3D11_CreateSwapChain(int index);
int Graphics_D3D11_SetupOutputWindowBuffers(int index);
int Graphics_D3D11_ReleaseOutputWindowBuffers(int index);
int Graphics_D3D11_RecreateSwapChain(int index);
int Graphics_D3D11_ResizeSwapChain(int index, int width, int height);
int Graphics_D3D11_RemoveOutputWindow(int index);
int Graphics_D3D11_SetupSubBackBuffer();
int Graphics_D3D11_ReleaseSubBackBuffer();
int Graphics_D3D11_PresentFrame();
// The sub back buffer made where exclusive full screen draws through it:
// before a repaint and when the draw screen changes.
int Graphics_D3D11_EnsureSubBackBufferInFullScreen();
// Exclusive full screen on (1) or off (0); recorded only when the switch
// succeeded. 0.
int Graphics_D3D11_SetFullscreenState(int flag);

// Where the present puts a screen of screenWidth × screenHeight on a back
// buffer of backWidth × backHeight: the source rectangle (shrunk where the
// destination passes the back buffer) and the destination. Full screen at
// the destination given; windowed with the display scale, the maximised
// fit, a tool bar and the 320 × 240 emulation.
struct D3D11PresentLayout {
  double scaleX, scaleY;
  int32_t emulate320x240;
  int32_t fitMaximised;   // centre in the maximised client area
  RECT maximisedArea;     // client coordinates
  int32_t toolBarShown;
  int32_t toolBarHeight;
  int32_t toolBarAtBottom;  // the picture ends at the client's bottom, else starts below the bar
  int32_t clientHeight;
  int32_t fullScreen;
  RECT fullScreenDestination;
};
void Graphics_D3D11_PresentRects(const D3D11PresentLayout& layout, int screenWidth, int screenHeight, int backWidth,
                                 int backHeight, RECT* source, RECT* destination);
