// The Live2D manager against stand-ins of the Cubism core, and the framework
// pieces it carries.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "Core/Handle.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Files/ArchiveTable.h"
#include "Graphics/GraphicsDispatch.h"
#include "Model/CubismFramework.h"
#include "Model/Live2D.h"
#include "Support/TestSupport.h"
#include "Text/Char.h"
#include "Windows/Live2DWin.h"

namespace {

// Widens byte by byte without decoding, so it suits ASCII paths only.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Makes one stand-in's folder searchable while it lives.
class StandInFolder {
 public:
  // A folder that cannot be added leaves the cookie null: ok() is then false and the destructor
  // has nothing to remove.
  explicit StandInFolder(const char* variant) {
    std::wstring path = Widen(std::string(ZUZI_LIVE2D_STANDINS) + "/" + variant);
    for (wchar_t& c : path) {
      if (c == L'/') c = L'\\';
    }
    wchar_t full[MAX_PATH];
    // AddDllDirectory takes absolute paths only, so the path is made full first.
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    cookie_ = AddDllDirectory(full);
  }
  ~StandInFolder() {
    if (cookie_) RemoveDllDirectory(cookie_);
  }
  bool ok() const { return cookie_ != nullptr; }

 private:
  DLL_DIRECTORY_COOKIE cookie_ = nullptr;
};

// `start` is a byte offset into the log, taken before the step under test. A log no longer than
// that gives an empty text, which also keeps substr() from throwing.
std::string LogSince(size_t start) {
  const std::string log = test_support::ReadLog();
  return start < log.size() ? log.substr(start) : std::string();
}

std::string Utf8(const wchar_t* text) {
  // The first call has no destination and only measures; the second one fills the buffer.
  const int bytes = CharCode_ConvertString(text, -1, CharCode_Utf16LE, nullptr, 0, CharCode_Utf8);
  std::string out(static_cast<size_t>(bytes), '\0');
  CharCode_ConvertString(text, -1, CharCode_Utf16LE, out.data(), out.size(), CharCode_Utf8);
  // Cuts at the first null, so a terminator counted in the measured size does not stay in the
  // result.
  out.resize(std::strlen(out.c_str()));
  return out;
}

constexpr char kLoaded[] = "Live2DCubismCore.dll の読み込みに成功しました";

// The variants fall into three groups: "full" loads and gives 0; the four that lack one entry log
// the successful load and then the error line, and give -1; "refuses" and "absent" give -1 without
// either line.
TEST(Live2DCore, EachStandInGivesItsResultAndLogLine) {
  const struct {
    const char* variant;
    int result;
    bool loadedLine;
    const char* missingLine;  // the one error line, or null
  } cases[] = {
      {"full", 0, true, nullptr},
      {"noreset", -1, true, "Error : Live2D API _csmResetDrawableDynamicFlags@4\tを取得できませんでした"},
      {"noversions", -1, true, "Error : Live2D API _csmGetVersion@0\t\t\t\t\tを取得できませんでした"},
      {"nolatest", -1, true, "Error : Live2D API _csmGetLatestMocVersion@0\t\t\tを取得できませんでした"},
      {"nomasks", -1, true, "Error : Live2D API _csmGetDrawableMasks@4\t\t\t\tを取得できませんでした"},
      {"refuses", -1, false, nullptr},
      {"absent", -1, false, nullptr},
  };
  // The process's first line starts the log afresh.
  Log_AddUTF16(L"Live2D core stand-ins\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    StandInFolder folder(c.variant);
    // Taken anew for each variant, so that lines logged by earlier ones are not counted again.
    const size_t start = test_support::ReadLog().size();
    EXPECT_EQ(Live2D_LoadCoreDll(), c.result);
    const std::string log = LogSince(start);
    EXPECT_EQ(log.find(kLoaded) != std::string::npos, c.loadedLine) << log;
    if (c.missingLine) {
      EXPECT_NE(log.find(c.missingLine), std::string::npos) << log;
    }
    // One error line at most: the check stops at the first missing entry.
    size_t errors = 0;
    for (size_t at = log.find("Error : Live2D API"); at != std::string::npos; at = log.find("Error : Live2D API", at + 1))
      ++errors;
    EXPECT_EQ(errors, c.missingLine ? 1u : 0u) << log;
    if (c.result == 0) {
      // Loaded once: a second load is a no-op.
      EXPECT_EQ(Live2D_LoadCoreDll(), 0);
      for (int i = 0; i < Live2D_CoreEntryCount; ++i) EXPECT_NE(Live2D_Core.entries[i], nullptr) << i;
    }
    // Freeing must also succeed after a failed load. It has to run before the next variant: a load
    // on top of a loaded core does nothing, and the next case would then test this one's library.
    EXPECT_EQ(Live2D_FreeCoreDll(), 0);
    EXPECT_EQ(Live2D_Core.module, nullptr);
    for (int i = 0; i < Live2D_CoreEntryCount; ++i) EXPECT_EQ(Live2D_Core.entries[i], nullptr) << i;
  }
}

// A model object that counts its destruction.
int g_modelsDestroyed = 0;
// The override shows that the base's destructor is virtual, so a deletion through a base pointer
// reaches this count.
class CountedModel : public D_CubismObject {
 public:
  ~CountedModel() override { ++g_modelsDestroyed; }
};

TEST(Live2DManager, StartsOnlyWithACoreAndAHardwareBackEnd) {
  // The selector is a global that outlives the test, so it is put back at the end.
  const int savedSelector = GraphicsBackendSelector;
  // Nothing started: terminate finds nothing to release.
  EXPECT_EQ(Live2D_Terminate(), 0);
  {
    // No core library: off, silently.
    GraphicsBackendSelector = 2;
    EXPECT_EQ(Live2D_Initialize(), -1);
    EXPECT_EQ(Live2D_State.initialised, 0);
    EXPECT_EQ(Live2D_Json.trueValue, nullptr);
  }
  StandInFolder folder("full");
  ASSERT_TRUE(folder.ok());
  {
    // Software rendering has no Live2D; the core is freed again.
    GraphicsBackendSelector = 0;
    EXPECT_EQ(Live2D_Initialize(), -1);
    EXPECT_EQ(Live2D_Core.module, nullptr);
    EXPECT_EQ(Live2D_State.idTable, nullptr);
  }
  // 2 selects Direct3D 11 and 1 Direct3D 9. Going back to 2 checks that a back end starts again
  // after the other one was used and released.
  for (int selector : {2, 1, 2}) {
    SCOPED_TRACE(selector);
    GraphicsBackendSelector = selector;
    ASSERT_EQ(Live2D_Initialize(), 0);
    // Starting twice is allowed and not counted: the single Live2D_Terminate() below undoes both
    // calls.
    EXPECT_EQ(Live2D_Initialize(), 0);
    EXPECT_EQ(Live2D_State.direct3D11, selector == 2 ? 1 : 0);
    EXPECT_NE(Live2D_Core.module, nullptr);
    // An ASSERT, because the next line reads through the pointer.
    ASSERT_NE(Live2D_State.idTable, nullptr);
    EXPECT_EQ(Live2D_State.idTable->count, 0);
    // The back end's shaders, in an archive held in memory.
    for (const char* name : {"PixelNormal.pso", "VertMasked.vso", "PixelMaskedInvertedPremultipliedAlpha.pso"}) {
      int64_t position = 0, size = 0;
      EXPECT_EQ(Archive_GetFileInfo(&Live2D_State.shaderArchive, CharCode_ShiftJis, name, &position, &size), 0) << name;
      EXPECT_GT(size, 0) << name;
    }
    EXPECT_EQ((selector == 2 ? Live2D_D3D11Pack : Live2D_D3D9Pack).decoded, 1);

    // A model handle gets its defaults, and its model goes with it.
    const int handle = Handle_Create(HandleType_Live2DModel, 0, -1);
    ASSERT_GE(handle, 0);
    auto* entry = Handle_GetEntry<Live2DModelHandleEntry>(handle);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->counters[0], 0);
    EXPECT_EQ(entry->scales[1], 1.0f);
    EXPECT_EQ(entry->selection, -1);
    // The handle's entry takes ownership of the model, so the test never deletes it itself.
    entry->model = new CountedModel();
    // Reset on each pass, so that a count of 1 afterwards means this pass's model was destroyed
    // exactly once.
    g_modelsDestroyed = 0;
    EXPECT_EQ(Live2D_Terminate(), 0);
    EXPECT_EQ(g_modelsDestroyed, 1);
    // Terminating deletes the model handles too; `entry` must not be used from here on.
    EXPECT_EQ(Handle_GetHeader(handle), nullptr);
    EXPECT_EQ(Live2D_State.initialised, 0);
    EXPECT_EQ(Live2D_Core.module, nullptr);
    EXPECT_EQ(Live2D_State.shaderImage, nullptr);
    EXPECT_EQ(Live2D_Json.errorValue, nullptr);
  }
  GraphicsBackendSelector = savedSelector;
}

TEST(CubismString, KeepsShortTextsInlineAndHashesFromTheEnd) {
  // The two sides of the inline limit: 62 characters take 63 bytes with the terminator and stay
  // inside the object, 63 take 64 and go to a heap block.
  const std::string text62(62, 'a'), text63(63, 'a');
  D_csmString inlineText(text62.c_str()), heapText(text63.c_str());
  EXPECT_EQ(inlineText.GetLength(), 62);
  EXPECT_EQ(heapText.GetLength(), 63);
  EXPECT_EQ(std::string(inlineText.GetRawString()), text62);
  EXPECT_EQ(std::string(heapText.GetRawString()), text63);
  // The inline buffer is part of the object; the heap block is not.
  const auto* object = reinterpret_cast<const char*>(&inlineText);
  // An inline text's address lies between the object's start and its end.
  EXPECT_TRUE(inlineText.GetRawString() >= object && inlineText.GetRawString() < object + sizeof inlineText);
  const auto* other = reinterpret_cast<const char*>(&heapText);
  EXPECT_FALSE(heapText.GetRawString() >= other && heapText.GetRawString() < other + sizeof heapText);

  // The hash starts at the last character, multiplying by 31 before adding the one in front: "ab"
  // gives 98 * 31 + 97 = 3135. The byte 0xFF counts as a signed character, -1.
  const struct {
    const char* text;
    int32_t hash;
  } hashes[] = {
      {"", 0},
      {"a", 'a'},
      {"ab", 'b' * 31 + 'a'},
      {"\xFF", -2},  // -1 is stored as -2
  };
  for (const auto& h : hashes) {
    D_csmString s(h.text);
    EXPECT_EQ(s.GetHash(), h.hash) << h.text;
  }
  D_csmString a("same text"), b("same text");
  EXPECT_EQ(a.GetHash(), b.GetHash());
  EXPECT_TRUE(a.Equals("same text"));
  EXPECT_FALSE(a.Equals("same texT"));
  // A mere prefix must not match: the length counts as well as the characters.
  EXPECT_FALSE(a.Equals("same tex"));
  D_csmString copy;
  copy = heapText;
  EXPECT_EQ(std::string(copy.GetRawString()), text63);
  // The copy has a heap block of its own; with a shared one, clearing the copy below could damage
  // the source.
  EXPECT_NE(copy.GetRawString(), heapText.GetRawString());
  copy.Clear();
  EXPECT_EQ(copy.GetLength(), 0);
  EXPECT_EQ(copy.GetHash(), 0);
}

TEST(CubismString, ConvertsOnceToTheDefaultCodesUntilTheTextChanges) {
  // Counted before any string exists. The inner block ends the strings' lives before the second
  // count, so a cache that was not freed would show up there.
  const int before = Memory_GetAllocCount();
  {
    D_csmString s("日本語");
    const char* narrow = s.GetNarrowString();
    ASSERT_NE(narrow, nullptr);
    // The same pointer again shows that the converted text was kept, not converted anew.
    EXPECT_EQ(s.GetNarrowString(), narrow);
    EXPECT_EQ(s.GetNarrowLength(), 6);  // code page 932: two bytes each
    const auto* wide = static_cast<const wchar_t*>(s.GetWideString());
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), L"日本語");
    // Three characters and the terminator are 8 bytes in UTF-16, less one gives 7. This is not a
    // character count.
    EXPECT_EQ(s.GetWideLength(), 7);  // bytes with the terminator, less one

    // Long texts: the caches go to heap blocks, and a copy owns its own.
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "語";
    // Pointers taken from the string's caches before this assignment, `narrow` and `wide`, must
    // not be used after it.
    s = longText.c_str();
    const auto* longWide = static_cast<const wchar_t*>(s.GetWideString());
    ASSERT_NE(longWide, nullptr);
    EXPECT_EQ(std::wstring(longWide).size(), 40u);
    // 40 characters of two bytes each in code page 932.
    EXPECT_EQ(std::strlen(s.GetNarrowString()), 80u);
    D_csmString copy;
    copy = s;
    EXPECT_NE(copy.GetNarrowString(), s.GetNarrowString());
    EXPECT_STREQ(copy.GetNarrowString(), s.GetNarrowString());
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(copy.GetWideString())), std::wstring(longWide));
    // A new text drops the caches.
    s = "x";
    EXPECT_STREQ(s.GetNarrowString(), "x");
    EXPECT_EQ(Utf8(static_cast<const wchar_t*>(s.GetWideString())), "x");
  }
  EXPECT_EQ(Memory_GetAllocCount(), before);
}

TEST(CubismJson, SharedValuesAnswerByTheirSlots) {
  // Made by hand, as this test does not start the manager that would otherwise own them.
  Live2D_CreateJsonStatics();
  ASSERT_NE(Live2D_Json.trueValue, nullptr);
  D_JsonValue* values[] = {Live2D_Json.trueValue, Live2D_Json.falseValue, Live2D_Json.errorValue,
                           Live2D_Json.nullValue};
  EXPECT_STREQ(Live2D_Json.trueValue->GetRawString(), "true");
  EXPECT_STREQ(Live2D_Json.falseValue->GetRawString(), "false");
  EXPECT_STREQ(Live2D_Json.errorValue->GetRawString(), "ERROR");
  EXPECT_STREQ(Live2D_Json.nullValue->GetRawString(), "D_JsonNullValue");
  // The default passed in is the opposite of the expected answer, here and in the next line, so
  // the result can only come from the value itself.
  EXPECT_TRUE(Live2D_Json.trueValue->ToBoolean(false));
  EXPECT_FALSE(Live2D_Json.falseValue->ToBoolean(true));
  EXPECT_TRUE(Live2D_Json.trueValue->Equals(true));
  EXPECT_FALSE(Live2D_Json.trueValue->Equals(false));
  EXPECT_TRUE(Live2D_Json.errorValue->Equals("ERROR"));
  EXPECT_TRUE(Live2D_Json.errorValue->Equals(D_csmString("ERROR")));
  EXPECT_FALSE(Live2D_Json.errorValue->Equals(D_csmString("ERROr")));
  for (D_JsonValue* v : values) {
    // None of the four is a number, so each gives back the caller's default.
    EXPECT_EQ(v->ToInt(7), 7);
    EXPECT_EQ(v->ToFloat(2.5f), 2.5f);
    EXPECT_EQ(v->GetSize(), 0);
    // One shared empty list serves all of them. It is released with the other statics, so callers
    // do not own it.
    EXPECT_EQ(v->GetKeys(), Live2D_Json.emptyKeys);
    EXPECT_TRUE(v->IsStatic());
    EXPECT_FALSE(v->IsArray() || v->IsMap() || v->IsFloat());
  }
  EXPECT_TRUE(Live2D_Json.errorValue->IsError() && Live2D_Json.errorValue->IsString());
  EXPECT_TRUE(Live2D_Json.nullValue->IsNull() && !Live2D_Json.nullValue->IsString());
  EXPECT_TRUE(Live2D_Json.trueValue->IsBool() && !Live2D_Json.trueValue->IsError());

  // Lookups give the shared error value; only the text lookup renames it.
  EXPECT_EQ(Live2D_Json.trueValue->GetByIndex(3), Live2D_Json.errorValue);
  EXPECT_EQ(Live2D_Json.nullValue->GetByKey(D_csmString("k")), Live2D_Json.errorValue);
  // The order matters from here: GetByKeyText() changes the text of the one shared error value,
  // and the new text stays. Checks that expect "ERROR" have to come before it.
  EXPECT_STREQ(Live2D_Json.errorValue->GetRawString(), "ERROR");
  EXPECT_EQ(Live2D_Json.falseValue->GetByKeyText("k"), Live2D_Json.errorValue);
  EXPECT_STREQ(Live2D_Json.errorValue->GetRawString(), "D_JsonError:type mismatch");
  D_JsonString plain("text");
  EXPECT_FALSE(plain.IsStatic());
  // On an ordinary value the call only hands back the shared error value; the value keeps its own
  // text.
  EXPECT_EQ(plain.SetErrorNotForClientCall("ignored"), Live2D_Json.errorValue);
  EXPECT_STREQ(plain.GetRawString(), "text");

  Live2D_ReleaseJsonStatics();
  EXPECT_EQ(Live2D_Json.trueValue, nullptr);
  EXPECT_EQ(Live2D_Json.emptyKeys, nullptr);
  Live2D_ReleaseJsonStatics();  // a second release finds nothing
}

TEST(CubismFramework, IdTableAndObjectsGoBackToTheHeap) {
  const int before = Memory_GetAllocCount();
  Live2D_IdTable* table = Live2D_CreateIdTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, 0);
  // The last slot stands for the whole table being empty when made.
  EXPECT_EQ(table->ids[Live2D_IdTableSize - 1], nullptr);
  // 70 characters are past the inline limit, so this id also owns a heap block; the short one
  // below does not.
  table->ids[0] = new D_csmString(std::string(70, 'i').c_str());
  table->ids[1] = new D_csmString("id");
  // The slots were filled directly, so the count has to be set to match them.
  table->count = 2;
  // The table owns its ids: releasing it frees the strings as well, and the test deletes neither.
  Live2D_ReleaseIdTable(table);
  Live2D_ReleaseIdTable(nullptr);
  Live2D_ReleaseObject(nullptr);
  Live2D_ReleaseObject(new CountedModel());
  Live2D_ReleaseRendererStatics();
  // The count matches again only if the table, both ids, the long text's block and the model have
  // given back what they took from the library's heap.
  EXPECT_EQ(Memory_GetAllocCount(), before);
}

}  // namespace
