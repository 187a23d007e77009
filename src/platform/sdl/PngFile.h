#pragma once

#include <string>
#include <vector>

namespace eng {

// A picture to save: 32-bit words 0xAARRGGBB in the machine's own byte order (SDL's ARGB8888,
// or its RGB888 with the top byte unused), rows `pitch` bytes apart.
struct PngPicture {
  int width = 0, height = 0;
  int pitch = 0;  // at least width * 4
  const void* pixels = nullptr;
  bool alpha = false;  // RGBA when set; RGB otherwise, the top byte ignored
};

// The PNG of a picture: 8-bit RGB or RGBA, not interlaced, each row filtered the way that
// compresses it best. False with the reason in `error` when the picture cannot be encoded.
bool EncodePng(const PngPicture& picture, std::vector<unsigned char>& png, std::string& error);

// Encodes the picture in memory and writes it, every step checked, so a full disk or a failed
// close is an error and never a cut file reported as saved. Errors read "cannot encode PATH: ..."
// or "cannot write PATH: ...".
bool WritePngFile(const PngPicture& picture, const std::string& path, std::string& error);

}  // namespace eng
