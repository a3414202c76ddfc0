#include "Image/ImageWrite.h"

#include "Core/Log.h"

bool ImageWrite_Open(ImageWriteFile* file, const wchar_t* path) {
  file->file = FileWrite_Open(path);
  file->path = path;
  file->failed = false;
  return file->file != nullptr;
}

void ImageWrite_Bytes(ImageWriteFile* file, const void* data, size_t bytes) {
  if (file->failed || bytes == 0) return;
  size_t written = 0;
  if (FileWrite_Write(file->file, data, bytes, &written) != 0 || written != bytes) file->failed = true;
}

int ImageWrite_Finish(ImageWriteFile* file, bool failed) {
  const bool closed = FileWrite_Close(file->file) == 0;
  if (failed || file->failed || !closed) {
    FileWrite_Delete(file->path);
    return -1;
  }
  return 0;
}
