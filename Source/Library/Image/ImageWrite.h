#pragma once
// The file side shared by the image writers: a file whose writes are
// checked, removed again when it could not be written whole.
#include <cstddef>

struct ImageWriteFile {
  void* file;
  const wchar_t* path;
  bool failed;
};

// false when the file cannot be created.
bool ImageWrite_Open(ImageWriteFile* file, const wchar_t* path);
// Records a failed or short write; later writes are skipped.
void ImageWrite_Bytes(ImageWriteFile* file, const void* data, size_t bytes);
// Closes the file; on a recorded failure (or `failed`) deletes it. 0 or -1.
int ImageWrite_Finish(ImageWriteFile* file, bool failed);
