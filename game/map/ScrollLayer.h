#pragma once

#include <cstdint>
#include <string>

// One image repeated over the whole screen.
struct Game_ScrollImage {
  std::string name;
  int graph = -1;
  int width = 0;
  int height = 0;
  // Sixteenths of a pixel a frame, and the distance scrolled so far.
  int32_t speedX = 0;
  int32_t speedY = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t opacity = 255;
};

// The panorama behind the map and the fog over it. The panorama moves at
// half the map's scroll, the fog with the map; both also scroll by
// themselves.
class Game_ScrollLayer {
 public:
  // Takes the current map's panorama and fog from the graphics cache; an
  // image whose name changed is loaded, a missing or smaller-than-screen one
  // reported.
  void SetUp();
  // Takes the images again whose cached handles ended, keeping the scroll.
  void RefreshImages();
  void UpdatePanoramaScroll();
  void UpdateFogScroll();
  // Map scroll in pixels.
  void DrawPanorama(int scrollX, int scrollY) const;
  void DrawFog(int scrollX, int scrollY) const;

  Game_ScrollImage panorama;
  Game_ScrollImage fog;
};
