/*
 * Supplies the strings, arrays, JSON values, id table and renderer-wide objects that the Live2D
 * manager starts and ends. JSON values answer text requests through a D_csmString, which converts
 * its UTF-8 on first request and keeps the result until the text changes. The base JSON class
 * gives the fallback answers, and derived classes override what they support. Failed lookups lead
 * to the shared objects in Live2D_Json, so these must be created before values are used.
 * Allocation failure shows up as a null pointer or an error code, not as an exception.
 */
#include "Model/CubismFramework.h"

#include <cstring>
#include <new>

#include "Core/Memory.h"
#include "Text/Char.h"

const char Live2D_FrameworkTag[] = "VeVuvERodUvev2AVavoze4";

// Static storage starts both sets as null pointers, so the release functions below can run before
// anything was created.
Live2D_JsonStatics Live2D_Json;
Live2D_RendererStatics Live2D_Renderer;

namespace {

void* Allocate(size_t size) { return Memory_Alloc(size, Live2D_FrameworkTag, __LINE__); }

constexpr char kTypeMismatch[] = "D_JsonError:type mismatch";

}  // namespace

// Being noexcept matters: on a null return the new expression then skips the constructor and
// yields null instead of building an object at address zero.
void* D_CubismObject::operator new(size_t size) noexcept {
  // The framework checks its own allocations: a failure gives null.
  return Allocate(size);
}

void D_CubismObject::operator delete(void* pointer) { Memory_Free(pointer); }

// ---------------------------------------------------------------------------
// D_csmString

D_csmString::D_csmString() = default;

// An empty text or a failed SetText leaves the member defaults: empty inline text and hash 0.
D_csmString::D_csmString(const char* utf8) {
  const int length = CharCode_StrLen(CharCode_Utf8, utf8);
  if (length > 0 && SetText(utf8, length) == 0) hash_ = ComputeHash(GetRawString(), length_);
}

D_csmString::~D_csmString() { Clear(); }

// The loop starts on the terminator, so text[length] must be readable; its zero adds nothing. For
// "ab" the steps give 0, then 98, then 98 * 31 + 97 = 3135. Bytes count as signed, so 0xE3 adds
// -29, and the unsigned sum wraps without undefined behaviour.
int32_t D_csmString::ComputeHash(const char* text, int length) {
  uint32_t hash = 0;
  for (int i = length; i >= 0; --i) hash = hash * 31 + static_cast<uint32_t>(static_cast<int8_t>(text[i]));
  const auto result = static_cast<int32_t>(hash);
  // A hash of -1 never leaves here; it becomes -2.
  return result == -1 ? -2 : result;
}

// The inline cache texts keep their old bytes, since a false valid flag already stops
// ConvertCached from handing them out.
void D_csmString::DropCaches() {
  Memory_Free(narrow_.heap);
  Memory_Free(wide_.heap);
  narrow_.heap = wide_.heap = nullptr;
  narrow_.valid = wide_.valid = false;
  narrow_.length = wide_.length = 0;
}

// The old text is freed before the new one is copied, so utf8 must not point into this string's
// own text. The hash is left alone: the constructor and both assignments set it after a successful
// call.
int D_csmString::SetText(const char* utf8, int length) {
  Memory_Free(heapText_);
  heapText_ = nullptr;
  length_ = 0;
  inlineText_[0] = 0;
  DropCaches();
  if (length <= 0) return 0;
  char* target = inlineText_;
  // 62 bytes and the terminator still fit the 64-byte inline buffer; a text of 63 bytes gets a
  // heap block of 64.
  if (length > InlineLimit) {
    heapText_ = static_cast<char*>(Allocate(static_cast<size_t>(length) + 1));
    // Length and inline text were already reset above, which is what makes the string empty on
    // this path.
    if (!heapText_) return -1;
    target = heapText_;
  }
  std::memcpy(target, utf8, static_cast<size_t>(length));
  target[length] = 0;
  length_ = length;
  return 0;
}

D_csmString& D_csmString::operator=(const char* utf8) {
  Clear();
  const int length = CharCode_StrLen(CharCode_Utf8, utf8);
  if (SetText(utf8, length) == 0) hash_ = ComputeHash(GetRawString(), length_);
  return *this;
}

D_csmString& D_csmString::operator=(const D_csmString& source) {
  // Without this test, Clear would destroy the text that is about to be copied.
  if (this == &source) return *this;
  Clear();
  if (SetText(source.GetRawString(), source.length_) != 0) return *this;
  // The text is the same, so its hash is taken over instead of computed again.
  hash_ = source.hash_;
  // A heap block holds the converted text with its terminator.
  const auto copyCache = [](auto& to, const auto& from) {
    // A conversion the source has not made yet stays unmade here too, and the getter makes it on
    // demand.
    if (!from.valid) return;
    std::memcpy(to.inlineText, from.inlineText, sizeof(to.inlineText));
    if (from.heap) {
      const size_t bytes = static_cast<size_t>(from.length) + 1;
      to.heap = static_cast<char*>(Allocate(bytes));
      if (!to.heap) return;
      std::memcpy(to.heap, from.heap, bytes);
    }
    to.length = from.length;
    to.valid = true;
  };
  copyCache(narrow_, source.narrow_);
  copyCache(wide_, source.wide_);
  return *this;
}

bool D_csmString::Equals(const char* utf8) const {
  const int length = CharCode_StrLen(CharCode_Utf8, utf8);
  if (length != length_) return false;
  const char* text = GetRawString();
  // The comparison runs from the last byte, so "Param01" and "Param02" part at the first step.
  for (int i = length - 1; i >= 0; --i) {
    if (text[i] != utf8[i]) return false;
  }
  return true;
}

// Unlike SetText, this resets the hash as well.
void D_csmString::Clear() {
  Memory_Free(heapText_);
  heapText_ = nullptr;
  length_ = 0;
  hash_ = 0;
  inlineText_[0] = 0;
  DropCaches();
}

// Converts the text once into the cache. A text of `inlineBelow` bytes or
// more (terminator included) goes to a heap block of `heapFactor` times its
// size.
template <typename Cache>
const char* D_csmString::ConvertCached(Cache& cache, int format, int inlineBelow, int heapFactor) {
  // This test must choose the same buffer as the one on bytes below. With a limit of 64, a result
  // of 63 bytes is stored as length 62 and read inline, while 64 bytes is stored as 63 and read
  // from the heap.
  if (cache.valid) return cache.length < inlineBelow - 1 ? cache.inlineText : cache.heap;
  // The first call has no target and only measures, terminator included. On failure the cache
  // stays invalid, so the next request tries again.
  const int bytes = CharCode_ConvertString(GetRawString(), -1, CharCode_Utf8, nullptr, 0, format);
  if (bytes <= 0) return nullptr;
  char* target = cache.inlineText;
  size_t room = sizeof(cache.inlineText);
  if (bytes >= inlineBelow) {
    room = static_cast<size_t>(bytes) * static_cast<size_t>(heapFactor);
    cache.heap = static_cast<char*>(Allocate(room));
    if (!cache.heap) return nullptr;
    target = cache.heap;
  }
  CharCode_ConvertString(GetRawString(), -1, CharCode_Utf8, target, room, format);
  cache.length = bytes - 1;
  cache.valid = true;
  return target;
}

const char* D_csmString::GetNarrowString() { return ConvertCached(narrow_, CharCode_GetNarrowFormat(), 64, 1); }

// The wide limit counts 16-bit units against a size in bytes: a block of
// twice the bytes is more than enough.
const void* D_csmString::GetWideString() { return ConvertCached(wide_, CharCode_GetWideFormat(), 128, 2); }

// ---------------------------------------------------------------------------
// D_csmVector

template <typename T>
void D_csmVector<T>::Clear() {
  // The elements sit in a raw block, so freeing it would not run their destructors. A size of 0
  // afterwards makes a repeated call skip the loop.
  for (int32_t i = 0; i < size_; ++i) elements_[i].~T();
  Memory_Free(elements_);
  elements_ = nullptr;
  size_ = capacity_ = 0;
}

// The body of Clear is visible in this source only, so each element type used elsewhere needs its
// instantiation here, or linking fails.
template class D_csmVector<D_csmString>;
template class D_csmVector<D_CubismRenderState_ZaZuz::Stored>;

// ---------------------------------------------------------------------------
// JSON values

const char* D_JsonValue::GetRawString() { return GetString(nullptr, nullptr).GetRawString(); }
const char* D_JsonValue::GetNarrowString() { return GetString(nullptr, nullptr).GetNarrowString(); }
const void* D_JsonValue::GetWideString() { return GetString(nullptr, nullptr).GetWideString(); }
// No class here overrides ToInt or ToFloat: a D_JsonString holding "12", asked with a default of
// 5, answers 5.
int D_JsonValue::ToInt(int defaultValue) { return defaultValue; }
float D_JsonValue::ToFloat(float defaultValue) { return defaultValue; }
bool D_JsonValue::ToBoolean(bool defaultValue) { return defaultValue; }
int D_JsonValue::GetSize() { return 0; }
void* D_JsonValue::GetVector(void* defaultValue) { return defaultValue; }
void* D_JsonValue::GetMap(void* defaultValue) { return defaultValue; }
D_csmVector<D_csmString>* D_JsonValue::GetKeys() { return Live2D_Json.emptyKeys; }

// A lookup on a value that is no array or map gives the shared error value.
D_JsonValue* D_JsonValue::GetByIndex(int) {
  // D_JsonNullValue inherits the base SetErrorNotForClientCall, so the result is errorValue with
  // its text unchanged. GetByKeyText calls errorValue itself, which does take the text.
  return Live2D_Json.nullValue ? Live2D_Json.nullValue->SetErrorNotForClientCall(kTypeMismatch) : nullptr;
}
D_JsonValue* D_JsonValue::GetByKey(const D_csmString&) { return GetByIndex(0); }
D_JsonValue* D_JsonValue::GetByKeyText(const char*) {
  return Live2D_Json.errorValue ? Live2D_Json.errorValue->SetErrorNotForClientCall(kTypeMismatch) : nullptr;
}

bool D_JsonValue::IsError() { return false; }
bool D_JsonValue::IsNull() { return false; }
bool D_JsonValue::IsBool() { return false; }
bool D_JsonValue::IsFloat() { return false; }
bool D_JsonValue::IsString() { return false; }
bool D_JsonValue::IsArray() { return false; }
bool D_JsonValue::IsMap() { return false; }
bool D_JsonValue::Equals(bool) { return false; }
bool D_JsonValue::Equals(int) { return false; }
bool D_JsonValue::Equals(float) { return false; }
// Comparison goes by kind, not by string form: a true D_JsonBoolean compared with the text "true"
// gives false.
bool D_JsonValue::Equals(const char*) { return false; }
bool D_JsonValue::Equals(const D_csmString&) { return false; }
bool D_JsonValue::IsStatic() { return false; }
D_JsonValue* D_JsonValue::SetErrorNotForClientCall(const char*) { return Live2D_Json.errorValue; }

D_csmString& D_JsonBoolean::GetString(const D_csmString*, const D_csmString*) {
  // Assigning on every call drops the cached conversions, so narrow and wide forms of a boolean
  // are converted each time.
  stringForm_ = value_ ? "true" : "false";
  return stringForm_;
}
bool D_JsonBoolean::ToBoolean(bool) { return value_ != 0; }

D_csmString& D_JsonString::GetString(const D_csmString*, const D_csmString*) { return stringForm_; }
bool D_JsonString::Equals(const char* text) { return stringForm_.Equals(text); }
bool D_JsonString::Equals(const D_csmString& text) {
  // Length and hash reject most unequal texts cheaply; the byte comparison settles equal hashes of
  // different texts.
  return text.GetLength() == stringForm_.GetLength() && text.GetHash() == stringForm_.GetHash() &&
         std::memcmp(text.GetRawString(), stringForm_.GetRawString(), static_cast<size_t>(text.GetLength())) == 0;
}

D_JsonValue* D_JsonError::SetErrorNotForClientCall(const char* text) {
  // All holders of the shared error value see the newest text, since one object is reused.
  stringForm_ = text;
  return this;
}

D_csmString& D_JsonNullValue::GetString(const D_csmString*, const D_csmString*) { return stringForm_; }

// The pointers are overwritten unseen, so a second call needs Live2D_ReleaseJsonStatics in between
// or the first set is lost.
void Live2D_CreateJsonStatics() {
  Live2D_Json.trueValue = new D_JsonBoolean(true);
  Live2D_Json.falseValue = new D_JsonBoolean(false);
  Live2D_Json.errorValue = new D_JsonError("ERROR", true);
  Live2D_Json.nullValue = new D_JsonNullValue();
  Live2D_Json.emptyKeys = new D_csmVector<D_csmString>();
}

void Live2D_ReleaseJsonStatics() {
  const auto release = [](auto*& object) {
    delete object;
    object = nullptr;
  };
  release(Live2D_Json.trueValue);
  release(Live2D_Json.falseValue);
  release(Live2D_Json.errorValue);
  release(Live2D_Json.nullValue);
  release(Live2D_Json.emptyKeys);
}

// ---------------------------------------------------------------------------
// The id table and the renderer-wide objects

Live2D_IdTable* Live2D_CreateIdTable() {
  // No constructor runs on this block, so the ids, the count and the lock are each set up by hand.
  auto* table = static_cast<Live2D_IdTable*>(Allocate(sizeof(Live2D_IdTable)));
  if (!table) return nullptr;
  std::memset(table->ids, 0, sizeof(table->ids));
  table->count = 0;
  CriticalSection_Initialize(&table->lock);
  return table;
}

void Live2D_ReleaseIdTable(Live2D_IdTable* table) {
  if (!table) return;
  // The lock goes first, so no other thread may still be using the table. Only the first count
  // entries are walked, and the caller must drop its own pointer.
  CriticalSection_Delete(&table->lock);
  for (int32_t i = 0; i < table->count; ++i) {
    delete table->ids[i];
    table->ids[i] = nullptr;
  }
  table->count = 0;
  Memory_Free(table);
}

void Live2D_ReleaseRendererStatics() {
  if (D_CubismRenderState_ZaZuz* state = Live2D_Renderer.renderState) {
    // The state is freed as a raw block without its destructor, so the array inside must be
    // cleared first.
    state->stored.Clear();
    Memory_Free(state);
    Live2D_Renderer.renderState = nullptr;
  }
  Live2D_ReleaseObject(Live2D_Renderer.renderer);
  Live2D_Renderer.renderer = nullptr;
}

void Live2D_ReleaseObject(D_CubismObject* object) {
  if (!object) return;
  // The virtual call reaches the most derived destructor. Freeing the same pointer requires the
  // object to begin exactly where its heap block does.
  object->~D_CubismObject();
  Memory_Free(object);
}
