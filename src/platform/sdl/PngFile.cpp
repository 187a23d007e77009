#include "platform/sdl/PngFile.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifndef __EMSCRIPTEN__
#define ZLIB_CONST
#include <zlib.h>
#endif

#include "engine/FileSystem.h"

namespace eng {

#ifdef __EMSCRIPTEN__

// A browser has nowhere to put a screenshot, and zlib is not among the browser build's libraries.
bool EncodePng(const PngPicture&, std::vector<unsigned char>&, std::string& error) {
  error = "the browser build writes no PNG files";
  return false;
}

#else

namespace {

constexpr std::array<unsigned char, 8> SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The compressed rows go out as IDAT chunks of at most this many bytes, so no chunk nears the
// format's 2^31 limit however big the picture.
constexpr size_t IDAT_BYTES = 1 << 16;
enum Filter : unsigned char { NONE, SUB, UP, AVERAGE, PAETH, FILTER_COUNT };

void PutBigEndian(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 24));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

void PutChunk(std::vector<unsigned char>& out, const char (&type)[5], const unsigned char* data, size_t size) {
  PutBigEndian(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const auto crc = crc32(0, out.data() + start, static_cast<uInt>(size + 4));
  PutBigEndian(out, static_cast<uint32_t>(crc));
}

unsigned char Paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int toLeft = std::abs(p - left), toUp = std::abs(p - up), toUpLeft = std::abs(p - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<unsigned char>(left);
  return static_cast<unsigned char>(toUp <= toUpLeft ? up : upLeft);
}

// Every filter of one row, each behind its type byte; returns the one whose bytes, read as signed,
// sum smallest in size: the usual guess at what deflate packs tightest.
const std::vector<unsigned char>& FilterRow(const std::vector<unsigned char>& row,
                                            const std::vector<unsigned char>& prev, size_t bytesPerPixel,
                                            std::array<std::vector<unsigned char>, FILTER_COUNT>& out) {
  const size_t n = row.size();
  std::array<uint64_t, FILTER_COUNT> cost{};
  for (size_t i = 0; i < n; ++i) {
    const int x = row[i], left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0, up = prev[i];
    const int upLeft = i >= bytesPerPixel ? prev[i - bytesPerPixel] : 0;
    const std::array<unsigned char, FILTER_COUNT> v = {
        static_cast<unsigned char>(x), static_cast<unsigned char>(x - left), static_cast<unsigned char>(x - up),
        static_cast<unsigned char>(x - (left + up) / 2), static_cast<unsigned char>(x - Paeth(left, up, upLeft))};
    for (int f = 0; f < FILTER_COUNT; ++f) {
      out[f][i + 1] = v[f];
      cost[f] += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<signed char>(v[f]))));
    }
  }
  int best = NONE;
  for (int f = 1; f < FILTER_COUNT; ++f)
    if (cost[f] < cost[best]) best = f;
  return out[best];
}

std::string ZlibError(const z_stream& z, int code) {
  return z.msg ? z.msg : "zlib error " + std::to_string(code);
}

}  // namespace

bool EncodePng(const PngPicture& picture, std::vector<unsigned char>& png, std::string& error) {
  const int w = picture.width, h = picture.height;
  if (w <= 0 || h <= 0 || !picture.pixels) {
    error = "the picture is empty";
    return false;
  }
  if (picture.pitch / 4 < w) {
    error = "its rows are shorter than its width";
    return false;
  }
  const size_t bytesPerPixel = picture.alpha ? 4 : 3;
  const size_t rowBytes = static_cast<size_t>(w) * bytesPerPixel;

  png.assign(SIGNATURE.begin(), SIGNATURE.end());
  std::array<unsigned char, 13> header{};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<unsigned char>(static_cast<uint32_t>(w) >> (24 - 8 * i));
    header[4 + i] = static_cast<unsigned char>(static_cast<uint32_t>(h) >> (24 - 8 * i));
  }
  header[8] = 8;                      // bits per channel
  header[9] = picture.alpha ? 6 : 2;  // truecolour with alpha, or without
  // The last three, zero: deflate, the five filters, not interlaced.
  PutChunk(png, "IHDR", header.data(), header.size());

  z_stream z{};
  int code = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_FILTERED);
  if (code != Z_OK) {
    error = ZlibError(z, code);
    return false;
  }
  std::vector<unsigned char> row(rowBytes), prev(rowBytes, 0), compressed(IDAT_BYTES);
  std::array<std::vector<unsigned char>, FILTER_COUNT> filtered;
  for (int f = 0; f < FILTER_COUNT; ++f) filtered[f].assign(rowBytes + 1, static_cast<unsigned char>(f));
  z.next_out = compressed.data();
  z.avail_out = static_cast<uInt>(compressed.size());
  auto flushIdat = [&] {
    PutChunk(png, "IDAT", compressed.data(), compressed.size() - z.avail_out);
    z.next_out = compressed.data();
    z.avail_out = static_cast<uInt>(compressed.size());
  };

  // Feeds deflate until it has taken all its input (and, finishing, written all its output),
  // sending a chunk out whenever the buffer fills.
  auto compress = [&](int flush) {
    do {
      code = deflate(&z, flush);
      if (z.avail_out == 0 || (code == Z_STREAM_END && z.avail_out < compressed.size())) flushIdat();
    } while (code == Z_OK && (z.avail_in > 0 || flush == Z_FINISH));
    return flush == Z_FINISH ? code == Z_STREAM_END : code == Z_OK;
  };

  const auto* pixels = static_cast<const unsigned char*>(picture.pixels);
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    const unsigned char* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(picture.pitch);
    unsigned char* dst = row.data();
    for (int x = 0; x < w; ++x, src += 4, dst += bytesPerPixel) {
      uint32_t argb = 0;
      std::memcpy(&argb, src, 4);
      dst[0] = static_cast<unsigned char>(argb >> 16);
      dst[1] = static_cast<unsigned char>(argb >> 8);
      dst[2] = static_cast<unsigned char>(argb);
      if (picture.alpha) dst[3] = static_cast<unsigned char>(argb >> 24);
    }
    const std::vector<unsigned char>& line = FilterRow(row, prev, bytesPerPixel, filtered);
    z.next_in = line.data();
    z.avail_in = static_cast<uInt>(line.size());
    row.swap(prev);
    ok = compress(Z_NO_FLUSH);
  }
  ok = ok && compress(Z_FINISH);
  if (!ok) error = ZlibError(z, code);
  deflateEnd(&z);
  if (!ok) return false;
  PutChunk(png, "IEND", nullptr, 0);
  return true;
}

#endif

bool WritePngFile(const PngPicture& picture, const std::string& path, std::string& error) {
  std::vector<unsigned char> png;
  std::string why;
  if (!EncodePng(picture, png, why)) {
    error = "cannot encode " + path + ": " + why;
    return false;
  }
  return WriteWholeFile(path, png.data(), png.size(), error);
}

}  // namespace eng
