#pragma once
// The small part of the Cubism framework the Live2D manager carries: a
// string with cached conversions to the library's default character codes,
// a growable array, the JSON value classes with their shared values, the id
// table and the renderer-wide objects. All of it lives from Live2D start to
// Live2D end; every block comes from the library heap.
#include <cstddef>
#include <cstdint>

#include "Windows/SystemWin.h"

// The heap tag of every block allocated here.
extern const char Live2D_FrameworkTag[];

// Objects the framework owns through their virtual destructor.
class D_CubismObject {
 public:
  virtual ~D_CubismObject() = default;
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* pointer);
};

class D_csmString : public D_CubismObject {
 public:
  static constexpr int InlineLimit = 62;  // longer texts go to the heap

  D_csmString();
  explicit D_csmString(const char* utf8);
  D_csmString(const D_csmString&) = delete;
  ~D_csmString() override;
  // Takes over the source's text, hash and caches as copies of its own.
  D_csmString& operator=(const D_csmString& source);
  // Clears, sets the text and computes the hash anew.
  D_csmString& operator=(const char* utf8);

  // Copies `length` bytes of UTF-8 and drops both caches. 0, or -1 when the
  // heap block for a long text could not be had (the string is then empty).
  int SetText(const char* utf8, int length);
  bool Equals(const char* utf8) const;
  void Clear();

  const char* GetRawString() const { return heapText_ ? heapText_ : inlineText_; }
  int32_t GetLength() const { return length_; }
  int32_t GetHash() const { return hash_; }
  // The text in the default 8-bit and wide character codes, converted once
  // and cached until the text changes; null when no block could be had.
  const char* GetNarrowString();
  const void* GetWideString();
  int32_t GetNarrowLength() const { return narrow_.length; }
  int32_t GetWideLength() const { return wide_.length; }

  // The hash over the terminated text, last byte first.
  static int32_t ComputeHash(const char* text, int length);

 private:
  struct NarrowCache {
    bool valid = false;
    char* heap = nullptr;
    int32_t length = 0;
    char inlineText[64] = {};
  };
  struct WideCache {
    bool valid = false;
    char* heap = nullptr;
    int32_t length = 0;
    alignas(4) char inlineText[256] = {};
  };

  void DropCaches();
  template <typename Cache>
  const char* ConvertCached(Cache& cache, int format, int inlineBelow, int heapFactor);

  char* heapText_ = nullptr;
  int32_t length_ = 0;
  int32_t hash_ = 0;
  char inlineText_[64] = {};
  NarrowCache narrow_;
  WideCache wide_;
};

// A growable array. Clearing destroys every element; the array itself
// comes from the library heap.
template <typename T>
class D_csmVector : public D_CubismObject {
 public:
  ~D_csmVector() override { Clear(); }
  void Clear();
  T* Data() const { return elements_; }
  int32_t GetSize() const { return size_; }
  int32_t GetCapacity() const { return capacity_; }

 private:
  T* elements_ = nullptr;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
};

class D_JsonValue : public D_CubismObject {
 public:
  // Its string form. The two arguments are not read by any class here.
  virtual D_csmString& GetString(const D_csmString* defaultValue, const D_csmString* indent) = 0;
  virtual const char* GetRawString();
  virtual const char* GetNarrowString();
  virtual const void* GetWideString();
  virtual int ToInt(int defaultValue);
  virtual float ToFloat(float defaultValue);
  virtual bool ToBoolean(bool defaultValue);
  virtual int GetSize();
  virtual void* GetVector(void* defaultValue);
  virtual void* GetMap(void* defaultValue);
  virtual D_csmVector<D_csmString>* GetKeys();
  virtual D_JsonValue* GetByIndex(int index);
  virtual D_JsonValue* GetByKey(const D_csmString& key);
  virtual D_JsonValue* GetByKeyText(const char* key);
  virtual bool IsError();
  virtual bool IsNull();
  virtual bool IsBool();
  virtual bool IsFloat();
  virtual bool IsString();
  virtual bool IsArray();
  virtual bool IsMap();
  virtual bool Equals(bool value);
  virtual bool Equals(int value);
  virtual bool Equals(float value);
  virtual bool Equals(const char* text);
  virtual bool Equals(const D_csmString& text);
  virtual bool IsStatic();
  // The shared error value; the error class takes the text as its own.
  virtual D_JsonValue* SetErrorNotForClientCall(const char* text);

 protected:
  D_csmString stringForm_;
};

class D_JsonBoolean : public D_JsonValue {
 public:
  explicit D_JsonBoolean(bool value) : value_(value) {}
  D_csmString& GetString(const D_csmString* defaultValue, const D_csmString* indent) override;
  bool ToBoolean(bool defaultValue) override;
  bool IsBool() override { return true; }
  bool Equals(bool value) override { return value == value_; }
  using D_JsonValue::Equals;
  bool IsStatic() override { return true; }

 private:
  uint8_t value_;
};

class D_JsonString : public D_JsonValue {
 public:
  explicit D_JsonString(const char* text) { stringForm_ = text; }
  D_csmString& GetString(const D_csmString* defaultValue, const D_csmString* indent) override;
  bool IsString() override { return true; }
  bool Equals(const char* text) override;
  bool Equals(const D_csmString& text) override;
  using D_JsonValue::Equals;
};

class D_JsonError : public D_JsonString {
 public:
  D_JsonError(const char* text, bool shared) : D_JsonString(text), shared_(shared) {}
  bool IsError() override { return true; }
  bool IsStatic() override { return shared_ != 0; }
  D_JsonValue* SetErrorNotForClientCall(const char* text) override;

 private:
  uint8_t shared_;
};

class D_JsonNullValue : public D_JsonValue {
 public:
  D_JsonNullValue() { stringForm_ = "D_JsonNullValue"; }
  D_csmString& GetString(const D_csmString* defaultValue, const D_csmString* indent) override;
  bool IsNull() override { return true; }
  bool IsStatic() override { return true; }
};

// The shared JSON objects; a pointer stays null when its block could not
// be had.
struct Live2D_JsonStatics {
  D_JsonBoolean* trueValue;
  D_JsonBoolean* falseValue;
  D_JsonError* errorValue;
  D_JsonNullValue* nullValue;
  D_csmVector<D_csmString>* emptyKeys;
};
extern Live2D_JsonStatics Live2D_Json;

void Live2D_CreateJsonStatics();
// Destroys true, false, error, null and the key list, in that order; a
// second call finds nothing.
void Live2D_ReleaseJsonStatics();

constexpr int Live2D_IdTableSize = 65536;
struct Live2D_IdTable {
  D_csmString* ids[Live2D_IdTableSize];
  int32_t count;
  CriticalSection lock;
};
// Null when the block could not be had.
Live2D_IdTable* Live2D_CreateIdTable();
void Live2D_ReleaseIdTable(Live2D_IdTable* table);

// The renderer-wide objects. Nothing in this library creates them.
struct D_CubismRenderState_ZaZuz {
  struct Stored {
    int32_t values[4];
  };
  D_csmVector<Stored> stored;
};
struct Live2D_RendererStatics {
  D_CubismRenderState_ZaZuz* renderState;
  D_CubismObject* renderer;
};
extern Live2D_RendererStatics Live2D_Renderer;
void Live2D_ReleaseRendererStatics();

// Runs the object's destructor and frees its block; null is accepted.
void Live2D_ReleaseObject(D_CubismObject* object);
