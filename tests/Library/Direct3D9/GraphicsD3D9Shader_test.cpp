// The Direct3D 9 built-in shaders under Wine: the packs and their names, the
// light-combination numbers, the layered constant banks read back from the
// device, the 2D shaders drawn into render targets and compared with the
// fixed-function path and with the stage formulas they stand in for, and the
// vertex declarations read back from their objects.
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Direct3D9/GraphicsD3D9Platform.h"
#include "Graphics/Math3D.h"
#include "Support/D3D9Device.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"

using test_support::ReadLog;

namespace {

// The library starts and stops once per suite, not per test, and derived fixtures inherit this.
// Global state such as opened packs therefore carries over from one test to the next, so a test
// that needs the packs opens them itself or calls something that does.
class D3D9Shader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    d3d9_test::PrepareLibrary();
    ASSERT_EQ(Library_Initialize(), 0) << ReadLog();
  }
  // The packs' archives live in the library's archive table.
  static void TearDownTestSuite() {
    // Closing comes before Library_Terminate, while the archive table that the packs sit in still
    // exists.
    Graphics_D3D9_ShaderPacks_Close();
    Library_Terminate();
  }
};

// The base archive's names, as the back end asks for them.
std::vector<std::string> BuiltInNames() {
  // The list comes to 45 names: 2 here, 5 for each of the 7 types, and 2 for each of the 4
  // channels.
  std::vector<std::string> names = {"Base2DVertexShader.vso", "ps_mask_blend.pso"};
  const auto n = [](int value) { return std::to_string(value); };
  for (int g = 0; g < 7; ++g) {
    names.push_back("ps_nonetex_type" + n(g) + "_ach0.pso");
    for (int c = 0; c < 2; ++c)
      for (int a = 0; a < 2; ++a)
        names.push_back("ps_blend0_type" + n(g) + "_igcolor" + n(c) + "_igtalpha" + n(a) + "_ach0.pso");
  }
  for (const char* channel : {"a", "r", "g", "b"}) {
    names.push_back(std::string("ps_mask_blend_use_grhandle_ch") + channel + ".pso");
    names.push_back(std::string("ps_mask_blend_use_grhandle_ch") + channel + "_reverse.pso");
  }
  return names;
}

// Checks the life of the packs in order: open, open again, look up, close, reopen. Lookups report
// 0 when the name is found and -1 otherwise.
TEST_F(D3D9Shader, PacksOpenOnceAndHoldEveryBuiltInShaderByName) {
  ASSERT_EQ(Graphics_D3D9_ShaderPacks_Open(), 1);
  const void* image = Graphics_D3D9_ShaderPacks.baseImage;
  // A second open succeeds without loading again. An unchanged image pointer proves it, and it
  // also means that code pointers handed out earlier still point into the same image.
  EXPECT_EQ(Graphics_D3D9_ShaderPacks_Open(), 1);
  EXPECT_EQ(Graphics_D3D9_ShaderPacks.baseImage, image);
  for (const std::string& name : BuiltInNames()) {
    D3D11ShaderCode code{};
    ASSERT_EQ(Graphics_D3D9_ShaderPacks_Find(0, name.c_str(), &code), 0) << name;
    // A shader token stream: the version token first, the end token last.
    ASSERT_GE(code.size, 8u) << name;
    // The tokens are copied out with memcpy because the code is a byte range inside an archive
    // image, which need not be aligned for 32-bit reads. The size check of 8 bytes above leaves
    // room for two separate tokens.
    uint32_t version, end;
    std::memcpy(&version, code.code, 4);
    std::memcpy(&end, code.code + code.size - 4, 4);
    // The high half of the version token tells the stage, 0xFFFE for vertex and 0xFFFF for pixel,
    // and 0x0200 is shader model 2.0. The one vertex shader in the list is also the one name that
    // starts with 'B'.
    EXPECT_EQ(version, name[0] == 'B' ? 0xFFFE0200u : 0xFFFF0200u) << name;
    EXPECT_EQ(end, 0x0000FFFFu) << name;
  }
  D3D11ShaderCode code{};
  for (const char* absent : {"ps_nonetex_type0_ach1.pso", "ps_blend1_type0_igcolor0_igtalpha0_ach0.pso", ""}) {
    EXPECT_EQ(Graphics_D3D9_ShaderPacks_Find(0, absent, &code), -1) << absent;
  }
  // The same name is found in archive 0 above, so the failure here comes from the archive number
  // and not from the name.
  EXPECT_EQ(Graphics_D3D9_ShaderPacks_Find(1, "ps_mask_blend.pso", &code), -1);
  // The indexed pack holds the 512 source-only RGBA mixes, pixel shaders all.
  EXPECT_TRUE(std::all_of(std::begin(Graphics_D3D9_ShaderPacks.indexed), std::end(Graphics_D3D9_ShaderPacks.indexed),
                          [](const D3D11ShaderCode& entry) {
                            // An entry with no code, or with too little of it, leaves version at 0
                            // and so fails the comparison instead of reading through a null
                            // pointer.
                            uint32_t version = 0;
                            if (entry.code && entry.size >= 8) std::memcpy(&version, entry.code, 4);
                            return version == 0xFFFF0200u;
                          }));
  // After closing, lookups fail and the image pointer is null, yet a later open works again. The
  // test ends with the packs open; the suite teardown closes them.
  Graphics_D3D9_ShaderPacks_Close();
  EXPECT_EQ(Graphics_D3D9_ShaderPacks_Find(0, "ps_mask_blend.pso", &code), -1);
  EXPECT_EQ(Graphics_D3D9_ShaderPacks.baseImage, nullptr);
  EXPECT_EQ(Graphics_D3D9_ShaderPacks_Open(), 1);
  EXPECT_EQ(Graphics_D3D9_ShaderPacks_Find(0, "ps_mask_blend.pso", &code), 0);
}

// Every non-increasing tuple gets the next number in lexicographic order,
// and the reverse list gives it back (kind 2 of the kind triples as type 3).
TEST_F(D3D9Shader, LightCombinationsAreNumberedInOrderBothWays) {
  ASSERT_EQ(Graphics_D3D9_ShaderPacks_Open(), 1);
  const D3D9ShaderPacks& p = Graphics_D3D9_ShaderPacks;
  // A tuple is read as a number in base `kinds` and indexes `numbers`. `reverse` is flat, with
  // `lights` entries for each combination number. `count` is the number of non-increasing tuples:
  // 84 for 6 lights of 4 kinds, 20 for 3 of 4, 10 for 3 of 3.
  struct Table {
    int lights, kinds, count;
    const uint16_t* numbers;
    const uint8_t* reverse;
  };
  const Table tables[] = {{6, 4, 84, p.sixLight, &p.sixLightKinds[0][0]},
                          {3, 4, 20, p.triple, &p.tripleKinds[0][0]},
                          {3, 3, 10, p.kindTriple, &p.kindTripleKinds[0][0]}};
  for (const Table& t : tables) {
    int total = 1;
    // Gives the number of tuples to walk, kinds to the power of lights: 4096, 64 and 27 for the
    // three tables.
    for (int i = 0; i < t.lights; ++i) total *= t.kinds;
    int expected = 0;
    for (int tuple = 0; tuple < total; ++tuple) {
      std::vector<int> digits(t.lights);
      // Splits the tuple into digits with the most significant first. With 3 lights of 3 kinds,
      // tuple 21 gives 21 % 3 = 0, then 7 % 3 = 1, then 2, so the digits are {2, 1, 0}.
      for (int i = t.lights - 1, rest = tuple; i >= 0; --i, rest /= t.kinds) digits[i] = rest % t.kinds;
      // Ascending when read backwards means non-increasing when read forwards: {2, 1, 0} is kept
      // and {0, 1, 2} is skipped. Skipped tuples use up no number, and their table entries are not
      // checked.
      if (!std::is_sorted(digits.rbegin(), digits.rend())) continue;
      ASSERT_EQ(t.numbers[tuple], expected) << "tuple " << tuple << " of " << t.lights;
      for (int i = 0; i < t.lights; ++i) {
        // The three-kind table numbers its tuples with digits 0, 1, 2 but stores light types 0, 1,
        // 3, so digit 2 has to be looked for as 3. The four-kind tables store the digit itself.
        const int kind = t.kinds == 3 && digits[i] == 2 ? 3 : digits[i];
        EXPECT_EQ(t.reverse[expected * t.lights + i], kind) << "number " << expected;
      }
      ++expected;
    }
    // Checks that the walk met as many combinations as the table claims, so a wrong rule for
    // skipping tuples cannot pass unnoticed.
    EXPECT_EQ(expected, t.count);
  }
  // Three lights of types 3, 1, 0 in the kind triples: kinds 2, 1, 0.
  EXPECT_EQ(p.kindTripleKinds[p.kindTriple[2 * 9 + 1 * 3 + 0]][0], 3);
}

// Steps give a start and a count, while the expected pairs are half-open [start, end). Adding
// start 4, count 4 therefore appears as {4, 8}. A first value of 1 adds the range and 0 removes
// it.
struct RangeCase {
  const char* what;
  std::vector<std::vector<int>> steps;  // {add, start, count}
  std::vector<std::pair<int, int>> expected;
};

// A layer keeps its used registers as sorted, separate ranges, whatever the order of the calls. In
// "removing across two", [0, 4) and [8, 12) lose [2, 10), which trims the end of the first and the
// start of the second and leaves [0, 2) and [10, 12).
TEST(D3D9ShaderConstRanges, MergeTrimAndSplit) {
  const RangeCase cases[] = {
      {"touching ranges merge", {{1, 4, 4}, {1, 8, 4}}, {{4, 12}}},
      {"a gap keeps two", {{1, 4, 4}, {1, 10, 2}}, {{4, 8}, {10, 12}}},
      {"kept sorted", {{1, 10, 2}, {1, 4, 4}}, {{4, 8}, {10, 12}}},
      {"a bridge joins", {{1, 4, 4}, {1, 10, 2}, {1, 6, 5}}, {{4, 12}}},
      {"inside changes nothing", {{1, 0, 16}, {1, 3, 2}}, {{0, 16}}},
      {"removing the middle splits", {{1, 0, 16}, {0, 4, 4}}, {{0, 4}, {8, 16}}},
      {"removing an end trims", {{1, 0, 16}, {0, 0, 4}}, {{4, 16}}},
      {"removing across two", {{1, 0, 4}, {1, 8, 4}, {0, 2, 8}}, {{0, 2}, {10, 12}}},
      {"removing from nothing", {{0, 0, 8}}, {}},
      {"up to the last register", {{1, 250, 6}}, {{250, 256}}},
  };
  for (const RangeCase& c : cases) {
    // Each case takes a fresh layer from make_unique, which value-initialises it, so it starts
    // without ranges and no case sees the steps of another.
    auto layer = std::make_unique<D3D9ConstLayer>();
    for (const auto& step : c.steps)
      ASSERT_EQ(Graphics_D3D9_ShaderConstBank_UpdateRanges(layer.get(), step[0], step[1], step[2]), 0) << c.what;
    std::vector<std::pair<int, int>> ranges;
    for (int i = 0; i < layer->rangeCount; ++i) ranges.emplace_back(layer->ranges[i].start, layer->ranges[i].end);
    EXPECT_EQ(ranges, c.expected) << c.what;
  }
  auto layer = std::make_unique<D3D9ConstLayer>();
  // Three bad ranges: 250 + 7 = 257 runs one past the 256 registers, -1 starts below the first,
  // and a count of 0 is empty. Each must be refused without adding a range, which the check after
  // the loop confirms.
  for (const auto& bad : std::vector<std::vector<int>>{{250, 7}, {-1, 2}, {3, 0}})
    EXPECT_EQ(Graphics_D3D9_ShaderConstBank_UpdateRanges(layer.get(), 1, bad[0], bad[1]), -1);
  EXPECT_EQ(layer->rangeCount, 0);
}

// The banks of a set of our own, read back from the device.
class D3D9ShaderBanks : public D3D9Shader {
 protected:
  // The device member is already built when this runs, so its result is checked first. No shaders
  // are created here; the usable flag is set by hand because the banks send nothing to the device
  // without it.
  void SetUp() override {
    ASSERT_EQ(device_.result(), 0) << ReadLog();
    set_ = std::make_unique<D3D9ShaderConstBankSet>();
    ASSERT_EQ(Graphics_D3D9_ShaderConstBank_Clear(set_.get()), 0);
    Graphics_D3D9_Shaders.usable = 1;
    // Puts known zeros, four floats to a register, into vertex registers 0 to 63. The vertex float
    // tests below stay inside that span, so a value that was never sent reads back as 0.
    const float zero[64 * 4] = {};
    Graphics_D3D9_Objects.device->SetVertexShaderConstantF(0, zero, 64);
  }
  // The flag is global and would otherwise stay on for later tests, though this fixture never
  // created any shaders.
  void TearDown() override { Graphics_D3D9_Shaders.usable = 0; }
  // Asks the device itself and not the bank's own copy, so a value that was stored but never sent
  // shows up as a difference.
  static std::vector<float> DeviceFloats(int first, int count) {
    std::vector<float> values(4 * count);
    Graphics_D3D9_Objects.device->GetVertexShaderConstantF(first, values.data(), count);
    return values;
  }
  // Fills each component of `count` registers with one value. The result of the call is not
  // checked here; a failed write shows up when the device is read back.
  void Set(int layer, int start, float value, int count = 1) {
    std::vector<float> values(4 * count, value);
    Graphics_D3D9_ShaderConstBank_Set(set_.get(), D3D9Bank_VertexFloat, layer, start, values.data(), count, 1);
  }
  // Builds the layout that DeviceFloats returns, one value per register spread over its four
  // components: {1, 2} becomes 1, 1, 1, 1, 2, 2, 2, 2.
  static std::vector<float> Repeat(std::initializer_list<float> perRegister) {
    std::vector<float> values;
    for (float v : perRegister) values.insert(values.end(), 4, v);
    return values;
  }
  d3d9_test::Device device_;
  std::unique_ptr<D3D9ShaderConstBankSet> set_;
};

TEST_F(D3D9ShaderBanks, AnInactiveLayerReachesTheDeviceOnlyWhenTheMaskTurnsItOn) {
  // The mask has one bit per layer: 1 turns on layer 0 alone, and the 5 used below turns on layers
  // 0 and 2.
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_SetLayerMask(set_.get(), 1), 0);
  Set(0, 10, 1.0f);
  Set(2, 10, 2.0f);
  EXPECT_EQ(DeviceFloats(10, 1), Repeat({1.0f}));
  // Layer 2 was written while it was off, so this call is what sends its stored 2. It wins over
  // layer 0 because the highest active layer that holds a register decides its value.
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_SetLayerMask(set_.get(), 5), 0);
  EXPECT_EQ(DeviceFloats(10, 1), Repeat({2.0f}));
  EXPECT_EQ(set_->banks[0].effectiveLayer[10], 2);
  // Off again: layer 0 holds the register again and sends its value.
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_SetLayerMask(set_.get(), 1), 0);
  EXPECT_EQ(DeviceFloats(10, 1), Repeat({1.0f}));
  // No layer at all: the device keeps what it has.
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_SetLayerMask(set_.get(), 0), 0);
  EXPECT_EQ(DeviceFloats(10, 1), Repeat({1.0f}));
  EXPECT_EQ(set_->banks[0].effectiveLayer[10], D3D9ConstNoLayer);
}

TEST_F(D3D9ShaderBanks, ResettingAHigherLayerRestoresTheLowerValues) {
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_SetLayerMask(set_.get(), 3), 0);
  // Layer 0 fills registers 20 to 23 with 1 and layer 1 covers 21 and 22 with 2, which reads back
  // as 1, 2, 2, 1.
  Set(0, 20, 1.0f, 4);
  Set(1, 21, 2.0f, 2);
  EXPECT_EQ(DeviceFloats(20, 4), Repeat({1, 2, 2, 1}));
  // Resetting takes the two registers out of layer 1, so its range list becomes empty, and the
  // values that layer 0 kept all along go back to the device.
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_ResetRange(set_.get(), D3D9Bank_VertexFloat, 1, 21, 2), 0);
  EXPECT_EQ(DeviceFloats(20, 4), Repeat({1, 1, 1, 1}));
  EXPECT_EQ(set_->banks[0].layers[1].rangeCount, 0);
  EXPECT_EQ(set_->banks[0].effectiveLayer[21], 0);
  // A lower layer written later does not cover a register a higher one holds.
  Set(1, 30, 5.0f);
  // Layer 0 writes registers 29 to 31. Register 30 belongs to layer 1, so the device gets 3 on
  // both sides of an unchanged 5.
  Set(0, 29, 3.0f, 3);
  EXPECT_EQ(DeviceFloats(29, 3), Repeat({3, 5, 3}));
  // An inactive lower layer does not take a register over.
  Set(2, 40, 7.0f);
  // 2 | 8 turns on layers 1 and 3. Layer 2 still holds 7 for register 40 but stays off, so it must
  // be passed over when layer 3 lets go of the register.
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_SetLayerMask(set_.get(), 2 | 8), 0);
  Set(3, 40, 8.0f);
  // Layer 1 is active but below layer 3, so its 6 is stored and the device keeps 8 until layer 3
  // is reset.
  Set(1, 40, 6.0f);
  EXPECT_EQ(DeviceFloats(40, 1), Repeat({8}));
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_ResetRange(set_.get(), D3D9Bank_VertexFloat, 3, 40, 1), 0);
  EXPECT_EQ(DeviceFloats(40, 1), Repeat({6}));
  EXPECT_EQ(set_->banks[0].effectiveLayer[40], 1);
}

// Writes at the top end of three banks: vertex int register 15, pixel bool registers 14 and 15,
// and pixel float register 223. An int or float register takes four values, a bool register takes
// one.
TEST_F(D3D9ShaderBanks, IntBoolAndPixelBanksReachTheirRegisters) {
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_SetLayerMask(set_.get(), 1), 0);
  const int ints[4] = {3, -4, 5, 6};
  const BOOL flags[2] = {TRUE, FALSE};
  const float pixel[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_Set(set_.get(), D3D9Bank_VertexInt, 0, 15, ints, 1, 1), 0);
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_Set(set_.get(), D3D9Bank_PixelBool, 0, 14, flags, 2, 1), 0);
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_Set(set_.get(), D3D9Bank_PixelFloat, 0, 223, pixel, 1, 1), 0);
  IDirect3DDevice9* device = Graphics_D3D9_Objects.device;
  int readInts[4] = {};
  // The start values are the opposite of what is expected, so a read that fills in nothing cannot
  // pass.
  BOOL readFlags[2] = {FALSE, TRUE};
  float readPixel[4] = {};
  device->GetVertexShaderConstantI(15, readInts, 1);
  device->GetPixelShaderConstantB(14, readFlags, 2);
  device->GetPixelShaderConstantF(223, readPixel, 1);
  EXPECT_TRUE(std::equal(ints, ints + 4, readInts));
  EXPECT_EQ(readFlags[0], TRUE);
  EXPECT_EQ(readFlags[1], FALSE);
  EXPECT_TRUE(std::equal(pixel, pixel + 4, readPixel));
  // Outside a bank nothing is written.
  EXPECT_EQ(Graphics_D3D9_ShaderConstBank_Set(set_.get(), D3D9Bank_PixelFloat, 0, 223, pixel, 2, 1), -1);
  // Bool registers run from 0 to 15, so 16 is the first one outside.
  EXPECT_EQ(Graphics_D3D9_ShaderConstBank_Set(set_.get(), D3D9Bank_VertexBool, 0, 16, flags, 1, 1), -1);
  // A bank number of 6 is refused here, and a layer number of 4 on the next call; layers 0 to 3
  // are the valid ones.
  EXPECT_EQ(Graphics_D3D9_ShaderConstBank_Set(set_.get(), 6, 0, 0, pixel, 1, 1), -1);
  EXPECT_EQ(Graphics_D3D9_ShaderConstBank_Set(set_.get(), 0, 4, 0, pixel, 1, 1), -1);
  // The direct upload has the same limit as a set: 220 + 5 = 225 goes one past the 224 pixel float
  // registers.
  EXPECT_EQ(Graphics_D3D9_ShaderConstBank_Upload(set_.get(), D3D9Bank_PixelFloat, 220, nullptr, 5), -1);
}

TEST_F(D3D9ShaderBanks, WithoutUsableShadersValuesAreRecordedButNotSent) {
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_SetLayerMask(set_.get(), 1), 0);
  // Turns off what SetUp turned on. The layer stays active, so the flag alone is what keeps the
  // value from the device.
  Graphics_D3D9_Shaders.usable = 0;
  Set(0, 12, 9.0f);
  EXPECT_EQ(DeviceFloats(12, 1), Repeat({0}));
  float sent[4];
  // `sent` is addressed in bytes, 16 to a float register, so register 12 starts at byte 192. The
  // copy already holds the 9 although the device still reads 0, and that is what makes the later
  // upload possible.
  std::memcpy(sent, set_->banks[0].sent + 12 * 16, sizeof sent);
  EXPECT_EQ(std::vector<float>(sent, sent + 4), Repeat({9}));
  // Sending them all again once shaders are usable.
  Graphics_D3D9_Shaders.usable = 1;
  // Nothing is set again before this call: the values come from the recorded copy. Register 11 was
  // never written and stays 0, while register 12 now gets its 9.
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_UploadAll(set_.get()), 0);
  EXPECT_EQ(DeviceFloats(11, 2), Repeat({0, 9}));
}

TEST_F(D3D9Shader, TheLayerMaskNeedsADevice) {
  auto set = std::make_unique<D3D9ShaderConstBankSet>();
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_Clear(set.get()), 0);
  // A precondition of the test, which builds no device object of its own: a device left over from
  // elsewhere would make the next call succeed.
  ASSERT_EQ(Graphics_D3D9_Objects.device, nullptr);
  EXPECT_EQ(Graphics_D3D9_ShaderConstBank_SetLayerMask(set.get(), 1), -1);
  // The failed call must leave the mask as it was. Layer 0 is therefore still off, and the set
  // below has nothing to send and can succeed without a device.
  EXPECT_EQ(set->layerMask, 0);
  const float value[4] = {1, 1, 1, 1};
  // Stored in an inactive layer without a device: nothing to send yet.
  EXPECT_EQ(Graphics_D3D9_ShaderConstBank_Set(set.get(), 0, 0, 0, value, 1, 1), 0);
  EXPECT_EQ(set->banks[0].layers[0].used[0], 1);
}

// Shader model 2 or 3 for both stages, or no built-in shaders at all.
TEST_F(D3D9Shader, ShadersAreUsedOnlyWhenBothStagesRunTheSameModel) {
  d3d9_test::Device device;
  ASSERT_EQ(device.result(), 0) << ReadLog();
  // Creating the shaders also writes their constants into the global banks, so these are cleared
  // and layer 0 is turned on first.
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_Clear(&Graphics_D3D9_ConstBanks), 0);
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_SetLayerMask(&Graphics_D3D9_ConstBanks, 1), 0);
  D3D9CapsFlags& caps = Graphics_D3D9_Objects.capsFlags;
  // The flags are global and each case overwrites them. `caps` is a reference, so assigning
  // `saved` to it at the end puts the real values back.
  const D3D9CapsFlags saved = caps;
  struct Case {
    int vs2, ps2, vs3, ps3, usable;
  };
  // Columns are vertex 2.0, pixel 2.0, vertex 3.0, pixel 3.0 and the expected result. The last row
  // has a vertex stage of model 2 and a pixel stage of model 3: both stages have shaders, but not
  // of one model, so none are used.
  const Case cases[] = {{1, 1, 0, 0, 1}, {0, 0, 1, 1, 1}, {1, 0, 0, 0, 0},
                        {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}};
  for (const Case& c : cases) {
    caps.vertexShader20 = c.vs2;
    caps.pixelShader20 = c.ps2;
    caps.vertexShader30 = c.vs3;
    caps.pixelShader30 = c.ps3;
    // The log keeps growing, so its length is noted first and the search covers just the text this
    // call adds. Otherwise a message from an earlier case would match.
    const size_t from = ReadLog().size();
    // Returns 1 even when no shader can be used, so callers must look at `usable`. Nothing is
    // released between cases: the third must leave null pointers although the second had filled
    // them.
    EXPECT_EQ(Graphics_D3D9_Shaders_Create(), 1);
    const std::string log = ReadLog().substr(from);
    EXPECT_EQ(Graphics_D3D9_Shaders.usable, c.usable) << c.vs2 << c.ps2 << c.vs3 << c.ps3;
    EXPECT_EQ(Graphics_D3D9_Shaders.base2D != nullptr, c.usable == 1);
    EXPECT_EQ(Graphics_D3D9_Shaders.noTexture[0][0] != nullptr, c.usable == 1);
    EXPECT_NE(log.find(c.usable ? "プログラマブルシェーダーを使用します" : "プログラマブルシェーダーを使用しません"),
              std::string::npos)
        << log;
    // The constants are held either way; without shaders they stay off the device.
    float held[4];
    // Pixel float register 0 sits at the very start of the recorded bytes, so no offset is needed.
    std::memcpy(held, Graphics_D3D9_ConstBanks.banks[D3D9Bank_PixelFloat].sent, sizeof held);
    EXPECT_EQ(std::vector<float>(held, held + 4), (std::vector<float>{0, 0.5f, 1, 2}));
  }
  caps = saved;
  Graphics_D3D9_Shaders_Release();
}

// Tells the two shutdowns apart. The first drops the device and what was made from it but leaves
// the packs open, so lookups still work; ShutdownAll closes the packs as well.
TEST_F(D3D9Shader, ShutdownReleasesTheBackEndAndShutdownAllThePacksToo) {
  d3d9_test::Device device;
  ASSERT_EQ(device.result(), 0) << ReadLog();
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_Clear(&Graphics_D3D9_ConstBanks), 0);
  ASSERT_EQ(Graphics_D3D9_ShaderConstBank_SetLayerMask(&Graphics_D3D9_ConstBanks, 1), 0);
  ASSERT_EQ(Graphics_D3D9_Shaders_Create(), 1);
  ASSERT_EQ(Graphics_D3D9_VertexDecls_Create(), 0);
  ASSERT_NE(Graphics_D3D9_Shaders.base2D, nullptr);
  ASSERT_NE(Graphics_D3D9_VertexDecls.fixed[9], nullptr);
  // Gives the shutdown something of each kind to release: shaders, vertex declarations and a depth
  // buffer. Without them the null checks afterwards would prove nothing.
  ASSERT_EQ(Graphics_D3D9_CreateDepthBuffer(), 0);
  ASSERT_NE(Graphics_D3D9_Texture.depthBuffer, nullptr);
  Graphics_D3D9_Shutdown();
  EXPECT_EQ(Graphics_D3D9_Texture.depthBuffer, nullptr);
  const D3D9DeviceObjects& g = Graphics_D3D9_Objects;
  EXPECT_EQ(g.device, nullptr);
  EXPECT_EQ(g.backBuffer, nullptr);
  EXPECT_EQ(g.maxBrightnessVolume, nullptr);
  EXPECT_EQ(g.direct3D, nullptr);
  EXPECT_EQ(g.module, nullptr);
  EXPECT_EQ(g.inScene, 0);
  EXPECT_EQ(Graphics_D3D9_Shaders.base2D, nullptr);
  // The slot with the highest group and ignore flags, and below it the last model declaration, 53.
  // A release loop that stopped short would leave these set.
  EXPECT_EQ(Graphics_D3D9_Shaders.textured[0][6][1][1][0], nullptr);
  EXPECT_EQ(Graphics_D3D9_VertexDecls.fixed[9], nullptr);
  EXPECT_EQ(Graphics_D3D9_VertexDecls.model[53], nullptr);
  D3D11ShaderCode code{};
  EXPECT_EQ(Graphics_D3D9_ShaderPacks_Find(0, "Base2DVertexShader.vso", &code), 0);
  Graphics_D3D9_ShutdownAll();
  EXPECT_EQ(Graphics_D3D9_ShaderPacks.open, 0);
  EXPECT_EQ(Graphics_D3D9_ShaderPacks_Find(0, "Base2DVertexShader.vso", &code), -1);
}

// ---- Drawing with the built-in shaders

constexpr int kWidth = 32, kHeight = 16;

// Memory layout of fixed declaration 1 and of the XYZRHW | DIFFUSE vertex format: position at byte
// 0, colour at 16. The same vertices can thus be drawn through both paths.
struct PlainVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
};
// Matches fixed declaration 2, with the colour at byte 16 and the texture coordinates at 20.
// Changing the field order would break the draw without a compile error.
struct TexturedVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
// Matches fixed declaration 3: colours at bytes 16 and 20, then texture coordinates at 24 for the
// first texture and 32 for the second.
struct TwoTextureVertex {
  float x, y, z, rhw;
  D3DCOLOR color, second;
  float u0, v0, u1, v1;
};

// Sets up the global banks, shaders and declarations and draws into a small render target that can
// be read back. A test picks a shader with UseShader, draws with Quad and compares what Pixel or
// ReadPixels returns.
class D3D9ShaderDraw : public D3D9Shader {
 protected:
  void SetUp() override {
    ASSERT_EQ(device_.result(), 0) << ReadLog();
    // The banks are cleared and layer 0 is on before the shaders are created, because creation
    // stores constants in them. Clearing afterwards would lose those values.
    ASSERT_EQ(Graphics_D3D9_ShaderConstBank_Clear(&Graphics_D3D9_ConstBanks), 0);
    ASSERT_EQ(Graphics_D3D9_ShaderConstBank_SetLayerMask(&Graphics_D3D9_ConstBanks, 1), 0);
    ASSERT_EQ(Graphics_D3D9_Shaders_Create(), 1);
    ASSERT_EQ(Graphics_D3D9_Shaders.usable, 1) << ReadLog();
    ASSERT_EQ(Graphics_D3D9_VertexDecls_Create(), 0);
    target_ = d3d9_test::MakeRenderTarget(kWidth, kHeight);
    ASSERT_NE(target_, nullptr);
    IDirect3DDevice9_SetRenderTarget(0, target_);
    // Set after the render target, since Direct3D 9 resets the viewport whenever render target 0
    // changes.
    const D3DVIEWPORT9 viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    IDirect3DDevice9_SetViewport(&viewport);
    // With blending, alpha test, depth and culling off, the shader's output lands in the target
    // unchanged. The tests compare the alpha channel too, so blending would spoil them.
    for (const auto& state : {std::pair<D3DRENDERSTATETYPE, DWORD>{D3DRS_LIGHTING, FALSE},
                              {D3DRS_CULLMODE, D3DCULL_NONE},
                              {D3DRS_ZENABLE, FALSE},
                              {D3DRS_ALPHABLENDENABLE, FALSE},
                              {D3DRS_ALPHATESTENABLE, FALSE}})
      IDirect3DDevice9_SetRenderState(state.first, state.second);
    for (DWORD sampler : {0u, 1u}) {
      IDirect3DDevice9_SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
      IDirect3DDevice9_SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    }
    // The projection the platform functions send for 2D: pixels to clip
    // space, the inverse of the draw area's viewport, transposed.
    Matrix4D viewport2D, inverse;
    Math_ViewportMatrixDouble(&viewport2D, kWidth / 2.0, kHeight / 2.0, kWidth, kHeight);
    Math_InverseMatrixDouble(&inverse, &viewport2D);
    float columns[16];
    // Each group of four floats is one column of the matrix, so m[3][0] lands at index 3, the w of
    // the first register. The four columns go to vertex registers 2 to 5.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) columns[c * 4 + r] = static_cast<float>(inverse.m[r][c]);
    Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_VertexFloat, 0, 2, columns, 4, 1);
  }
  // Runs even when SetUp stopped at a failed assertion, hence the null check on the target. The
  // textures are unbound from both samplers before their references are released.
  void TearDown() override {
    IDirect3DDevice9_SetTexture(0, nullptr);
    IDirect3DDevice9_SetTexture(1, nullptr);
    Graphics_D3D9_VertexDecls_Release();
    Graphics_D3D9_Shaders_Release();
    if (target_) IUnknown_Release(target_);
    for (IDirect3DTexture9* texture : textures_) IUnknown_Release(texture);
  }

  void Clear(D3DCOLOR color) { IDirect3DDevice9_Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0); }

  // Pixels left to right, top to bottom: [x0, x1) x [y0, y1).
  template <typename Vertex>
  void Quad(Vertex corner, float x0, float y0, float x1, float y1) {
    // `corner` supplies the colours and texture coordinates for all four vertices; its position is
    // overwritten. The texture coordinates are thus constant over the quad and each pixel samples
    // the same spot.
    Vertex v[4] = {corner, corner, corner, corner};
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
      // Direct3D 9 puts pixel centres at whole coordinates. With the half-pixel shift, x0 = 3
      // becomes 2.5 and takes in pixel 3, while x1 = 17 becomes 16.5 and leaves pixel 17 out.
      v[i].x = xs[i] - 0.5f;
      v[i].y = ys[i] - 0.5f;
      v[i].z = 0.0f;
      v[i].rhw = 1.0f;
    }
    IDirect3DDevice9_BeginScene();
    IDirect3DDevice9_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
    IDirect3DDevice9_EndScene();
  }
  // The declaration number has to fit the vertex type passed to Quad: 1 for PlainVertex, 2 for
  // TexturedVertex, 3 for TwoTextureVertex. Otherwise the shader reads its inputs from the wrong
  // bytes.
  void UseShader(int declaration, IDirect3DPixelShader9* pixel) {
    IDirect3DDevice9_SetVertexDeclaration(Graphics_D3D9_VertexDecls.fixed[declaration]);
    IDirect3DDevice9_SetVertexShader(Graphics_D3D9_Shaders.base2D);
    IDirect3DDevice9_SetPixelShader(pixel);
  }
  // Goes through layer 0 of the global bank and not straight to the device, so the bank's record
  // and the device stay in step.
  void SetPixelFloat(int reg, float x, float y, float z, float w) {
    const float values[4] = {x, y, z, w};
    Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_PixelFloat, 0, reg, values, 1, 1);
  }
  // A 2 x 2 texture of one colour (an extended device has no managed pool).
  IDirect3DTexture9* Texture(D3DCOLOR color) {
    IDirect3DTexture9* texture = nullptr;
    // A texture in the default pool can be locked only when it is dynamic, which is why the usage
    // is given here.
    if (IDirect3DDevice9_CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                       nullptr) != D3D_OK)
      return nullptr;
    D3DLOCKED_RECT locked{};
    if (IDirect3DTexture9_LockRect(texture, 0, &locked, nullptr, 0) == D3D_OK) {
      // Rows are stepped in bytes by Pitch, which may be larger than the 8 bytes that two texels
      // need.
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
          reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = color;
      IDirect3DTexture9_UnlockRect(texture, 0);
    }
    // The fixture owns the reference and releases it in TearDown, so tests must not release the
    // texture themselves.
    textures_.push_back(texture);
    return texture;
  }
  uint32_t Pixel(int x, int y) { return d3d9_test::ReadPixels(target_, kWidth, kHeight)[y * kWidth + x]; }

  d3d9_test::Device device_;
  IDirect3DSurface9* target_ = nullptr;
  std::vector<IDirect3DTexture9*> textures_;
};

TEST_F(D3D9ShaderDraw, CreatesEveryShaderOfThePackAndLeavesTheRestEmpty) {
  const D3D9ShaderObjects& s = Graphics_D3D9_Shaders;
  EXPECT_NE(ReadLog().find("プログラマブルシェーダーを使用します"), std::string::npos);
  ASSERT_NE(s.base2D, nullptr);
  for (int g = 0; g < 7; ++g) {
    // The last index follows the number after `_ach` in the names. The pack has just the 0
    // variants, so slot 1 stays null.
    EXPECT_NE(s.noTexture[g][0], nullptr) << g;
    EXPECT_EQ(s.noTexture[g][1], nullptr) << g;
    for (int c = 0; c < 2; ++c) {
      for (int a = 0; a < 2; ++a) {
        EXPECT_NE(s.textured[0][g][c][a][0], nullptr) << g << c << a;
        EXPECT_EQ(s.textured[0][g][c][a][1], nullptr) << g << c << a;
        // The first index follows the number after `ps_blend`. The pack holds 0 alone, so 1 to 3
        // must stay empty.
        for (int b = 1; b < 4; ++b) EXPECT_EQ(s.textured[b][g][c][a][0], nullptr);
      }
    }
  }
  EXPECT_NE(s.mask, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(s.channelMask[i], nullptr) << i;
    EXPECT_NE(s.channelMaskReverse[i], nullptr) << i;
  }
  // The constants every built-in shader reads.
  float vertex[4], pixel[4];
  Graphics_D3D9_Objects.device->GetVertexShaderConstantF(0, vertex, 1);
  Graphics_D3D9_Objects.device->GetPixelShaderConstantF(0, pixel, 1);
  EXPECT_EQ(std::vector<float>(vertex, vertex + 4), (std::vector<float>{0, 1, 0, 0}));
  EXPECT_EQ(std::vector<float>(pixel, pixel + 4), (std::vector<float>{0, 0.5f, 1, 2}));
  // `s` refers to the global object, so the checks below see the pointers after the release, which
  // has to null them and not just drop the references.
  Graphics_D3D9_Shaders_Release();
  EXPECT_EQ(s.base2D, nullptr);
  EXPECT_EQ(s.noTexture[3][0], nullptr);
  EXPECT_EQ(s.channelMaskReverse[3], nullptr);
}

// The 2D vertex shader puts a quad on the very pixels the transformed
// vertices of the fixed-function path cover.
TEST_F(D3D9ShaderDraw, TheVertexShaderCoversTheFixedFunctionPixels) {
  const PlainVertex red{0, 0, 0, 1, 0xFFFF0000u};
  // Whole-pixel edges, the full target, and fractional edges. The last case is where a small error
  // in the projection would move a border pixel.
  const float rects[][4] = {{3, 2, 17, 9}, {0, 0, kWidth, kHeight}, {10.25f, 3.75f, 20.75f, 12.25f}};
  for (const auto& r : rects) {
    Clear(0xFF000000u);
    // The previous round leaves the built-in shaders bound, so they are removed to get back to the
    // fixed-function path. Stage 0 then passes the vertex colour through.
    IDirect3DDevice9_SetVertexShader(nullptr);
    IDirect3DDevice9_SetPixelShader(nullptr);
    IDirect3DDevice9_SetTexture(0, nullptr);
    IDirect3DDevice9_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    IDirect3DDevice9_SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    IDirect3DDevice9_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    Quad(red, r[0], r[1], r[2], r[3]);
    const std::vector<uint32_t> fixed = d3d9_test::ReadPixels(target_, kWidth, kHeight);
    Clear(0xFF000000u);
    UseShader(1, Graphics_D3D9_Shaders.noTexture[0][0]);
    Quad(red, r[0], r[1], r[2], r[3]);
    const std::vector<uint32_t> shaded = d3d9_test::ReadPixels(target_, kWidth, kHeight);
    ASSERT_EQ(shaded.size(), static_cast<size_t>(kWidth * kHeight));
    EXPECT_EQ(shaded, fixed) << r[0] << "," << r[1];
    // Two blank images would also be equal, so at least one red pixel is required.
    EXPECT_GT(std::count(shaded.begin(), shaded.end(), 0xFFFF0000u), 0);
  }
  // Whole pixels: exactly the rectangle.
  Clear(0xFF000000u);
  UseShader(1, Graphics_D3D9_Shaders.noTexture[0][0]);
  Quad(red, 3, 2, 17, 9);
  const std::vector<uint32_t> pixels = d3d9_test::ReadPixels(target_, kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(pixels[y * kWidth + x], x >= 3 && x < 17 && y >= 2 && y < 9 ? 0xFFFF0000u : 0xFF000000u)
          << x << "," << y;
}

// The channels of an ARGB word as 0-1.
struct Rgba {
  double r, g, b, a;
};
// The shifts bind tighter than the mask, so each channel is moved down before it is cut to 8 bits.
// For 0x80C04020, red is 192 / 255 = 0.753 and alpha is 128 / 255 = 0.502.
Rgba Channels(D3DCOLOR c) {
  return {(c >> 16 & 255) / 255.0, (c >> 8 & 255) / 255.0, (c & 255) / 255.0, (c >> 24) / 255.0};
}
double Sat(double v) { return std::min(1.0, std::max(0.0, v)); }

// What the texture stages of a group make of texture t (white without a
// texture, inverted first in the inverting groups), vertex colour d, add
// colour add and texture factor f.
Rgba Expected(int group, bool textured, Rgba t, Rgba d, Rgba add, Rgba f) {
  // The order of the steps matters. The sum is clamped before the factor blend or the times-four
  // step, and vertex alpha is multiplied in last. In group 6, untextured, with d = 64 / 255, no
  // add colour and d.a = 0.502: 4 * 0.251 is clamped to 1, then scaled to 0.502.
  const bool invert = group == 2 || group == 5;
  const auto channel = [&](double tv, double dv, double addv, double fv, double alpha) {
    double c = textured ? (invert ? 1 - tv : tv) * dv : (invert ? 1 - dv : dv);
    c = Sat(c + addv);
    // Group 1 blends towards the factor by the combined alpha, texture times vertex, while groups
    // 4 and up scale by the vertex alpha alone.
    if (group == 1) c = c * alpha + fv * (1 - alpha);
    if (group == 3 || group == 6) c = Sat(4 * c);
    if (group >= 4) c *= d.a;
    return c;
  };
  // Alpha is never inverted, never gets the add colour and is not multiplied by four; those steps
  // touch the colour channels only.
  const double alpha = textured ? t.a * d.a : d.a;
  return {channel(t.r, d.r, add.r, f.r, alpha), channel(t.g, d.g, add.g, f.g, alpha),
          channel(t.b, d.b, add.b, f.b, alpha), alpha};
}

void ExpectColor(uint32_t got, Rgba want, const std::string& what) {
  // Listed from the top byte down, so index i matches a shift of 24 - 8 * i. The tolerance of 1.5
  // steps out of 255 allows for rounding in the shader and in the target.
  const double values[4] = {want.a, want.r, want.g, want.b};
  for (int i = 0; i < 4; ++i) {
    const int channel = static_cast<int>(got >> (24 - 8 * i) & 255);
    EXPECT_NEAR(channel, values[i] * 255.0, 1.5) << what << " channel "
                                                 << "argb"[i] << std::hex << " got " << got;
  }
}

TEST_F(D3D9ShaderDraw, UntexturedShadersFollowTheirStageGroups) {
  const D3DCOLOR diffuse = 0x80C04020u, factor = 0xFF2060A0u;
  const Rgba f = Channels(factor), add{0.1, 0.0, 0.2, 0};
  // The texture factor comes as (b, g, r, a), the add colour as (0, r, g, b).
  SetPixelFloat(5, static_cast<float>(f.b), static_cast<float>(f.g), static_cast<float>(f.r), 1.0f);
  SetPixelFloat(22, 0.0f, static_cast<float>(add.r), static_cast<float>(add.g), static_cast<float>(add.b));
  for (int group = 0; group < 7; ++group) {
    // Clears to zero in each round, so a draw that does nothing cannot pass on the colour left by
    // the group before.
    Clear(0);
    UseShader(1, Graphics_D3D9_Shaders.noTexture[group][0]);
    Quad(PlainVertex{0, 0, 0, 1, diffuse}, 0, 0, kWidth, kHeight);
    ExpectColor(Pixel(5, 5), Expected(group, false, {1, 1, 1, 1}, Channels(diffuse), add, f),
                "group " + std::to_string(group));
  }
}

TEST_F(D3D9ShaderDraw, TexturedShadersFollowTheirStageGroupsAndIgnoreFlags) {
  const D3DCOLOR texel = 0x60C08040u, diffuse = 0xC0A0FF60u;
  const Rgba add{0.0, 0.15, 0.0, 0};
  // The factor is white here, in line with the {1, 1, 1, 1} passed to Expected, so group 1 fades
  // towards white.
  SetPixelFloat(5, 1.0f, 1.0f, 1.0f, 1.0f);
  SetPixelFloat(22, 0.0f, static_cast<float>(add.r), static_cast<float>(add.g), static_cast<float>(add.b));
  IDirect3DTexture9* texture = Texture(texel);
  ASSERT_NE(texture, nullptr);
  IDirect3DDevice9_SetTexture(0, texture);
  for (int group = 0; group < 7; ++group) {
    for (int ignoreColor = 0; ignoreColor < 2; ++ignoreColor) {
      for (int ignoreAlpha = 0; ignoreAlpha < 2; ++ignoreAlpha) {
        Rgba t = Channels(texel);
        // An ignored channel counts as 1 before any inversion. In groups 2 and 5 that makes it 1 -
        // 1 = 0, so with ignoreColor just the add colour is left.
        if (ignoreColor) t.r = t.g = t.b = 1;
        if (ignoreAlpha) t.a = 1;
        Clear(0);
        UseShader(2, Graphics_D3D9_Shaders.textured[0][group][ignoreColor][ignoreAlpha][0]);
        Quad(TexturedVertex{0, 0, 0, 1, diffuse, 0.25f, 0.25f}, 0, 0, kWidth, kHeight);
        ExpectColor(
            Pixel(7, 9), Expected(group, true, t, Channels(diffuse), add, {1, 1, 1, 1}),
            "group " + std::to_string(group) + " ignore " + std::to_string(ignoreColor) + std::to_string(ignoreAlpha));
      }
    }
  }
}

TEST_F(D3D9ShaderDraw, MaskShadersScaleTheImageAlphaByAChannel) {
  // The four mask channels all differ (0x40, 0xFF, 0x80, 0), so a shader that read the wrong one
  // would give a different alpha.
  const D3DCOLOR image = 0xC0306090u, mask = 0x40FF8000u;
  IDirect3DDevice9_SetTexture(0, Texture(image));
  IDirect3DDevice9_SetTexture(1, Texture(mask));
  const Rgba m = Channels(mask), i = Channels(image);
  const double channels[4] = {m.a, m.r, m.g, m.b};
  struct Case {
    IDirect3DPixelShader9* shader;
    double alpha;
    std::string what;
  };
  // The screen mask is all or nothing: any red in the mask gives alpha 0. The mask here has full
  // red, so 0 is expected while the image's colour is still written.
  std::vector<Case> cases = {{Graphics_D3D9_Shaders.mask, 1.0 - (m.r > 0 ? 1.0 : 0.0), "screen"}};
  for (int c = 0; c < 4; ++c) {
    // Worked for the alpha channel: the image has 192 and the mask 64, so the plain shader gives
    // 192 * (1 - 64 / 255), about 144, and the reverse one 192 * 64 / 255, about 48.
    cases.push_back({Graphics_D3D9_Shaders.channelMask[c], i.a * (1 - channels[c]), "channel " + std::to_string(c)});
    cases.push_back({Graphics_D3D9_Shaders.channelMaskReverse[c], i.a * channels[c], "reverse " + std::to_string(c)});
  }
  for (const Case& c : cases) {
    Clear(0);
    UseShader(3, c.shader);
    // The image is sampled at 0.25 and the mask at 0.75, both texel centres of a 2 x 2 texture.
    Quad(TwoTextureVertex{0, 0, 0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.25f, 0.25f, 0.75f, 0.75f}, 0, 0, kWidth, kHeight);
    ExpectColor(Pixel(3, 3), {i.r, i.g, i.b, c.alpha}, c.what);
  }
  // A mask screen with no red lets the whole image through opaque.
  IDirect3DDevice9_SetTexture(1, Texture(0xFF00FFFFu));
  Clear(0);
  UseShader(3, Graphics_D3D9_Shaders.mask);
  Quad(TwoTextureVertex{0, 0, 0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.25f, 0.25f, 0.75f, 0.75f}, 0, 0, kWidth, kHeight);
  // Alpha is 1 and not the image's own 0xC0: this shader takes its alpha from the mask alone.
  ExpectColor(Pixel(3, 3), {i.r, i.g, i.b, 1}, "no red");
}

// ---- Vertex declarations

struct DeclCase {
  bool model;
  int number;
  std::vector<std::vector<int>> elements;  // offset, type, usage, usage index
};

TEST_F(D3D9Shader, VertexDeclarationsHoldTheirElementsAtTheirOffsets) {
  d3d9_test::Device device;
  ASSERT_EQ(device.result(), 0);
  ASSERT_EQ(Graphics_D3D9_VertexDecls_Create(), 0);
  // The fixed int type lets these names stand in the vector<int> lists below without a narrowing
  // conversion.
  enum : int {
    F2 = D3DDECLTYPE_FLOAT2,
    F3 = D3DDECLTYPE_FLOAT3,
    F4 = D3DDECLTYPE_FLOAT4,
    C = D3DDECLTYPE_D3DCOLOR,
    U4 = D3DDECLTYPE_UBYTE4,
    POS = D3DDECLUSAGE_POSITION,
    COL = D3DDECLUSAGE_COLOR,
    TEX = D3DDECLUSAGE_TEXCOORD,
    NOR = D3DDECLUSAGE_NORMAL,
    TAN = D3DDECLUSAGE_TANGENT,
    BIN = D3DDECLUSAGE_BINORMAL,
    BI = D3DDECLUSAGE_BLENDINDICES,
    BW = D3DDECLUSAGE_BLENDWEIGHT,
  };
  // Each offset is the sum of the sizes before it: 8, 12 and 16 bytes for F2, F3 and F4, and 4 for
  // C and U4. Fixed 4 thus runs 0, 16, 20, 24, 32. In the model numbers written as a sum, the
  // second part is the number of texture coordinate elements.
  const DeclCase cases[] = {
      {false, 0, {{0, F4, POS, 0}, {16, C, COL, 0}, {20, F2, TEX, 0}}},
      {false, 1, {{0, F4, POS, 0}, {16, C, COL, 0}}},
      {false, 4, {{0, F4, POS, 0}, {16, C, COL, 0}, {20, C, COL, 1}, {24, F2, TEX, 0}, {32, F2, TEX, 1}}},
      {false, 5, {{0, F3, POS, 0}, {12, C, COL, 0}}},
      {false, 6, {{0, F3, POS, 0}, {12, C, COL, 0}, {16, F2, TEX, 0}}},
      {false,
       10,
       {{0, F3, POS, 0}, {12, F3, NOR, 0}, {24, C, COL, 0}, {28, C, COL, 1}, {32, F2, TEX, 0}, {40, F2, TEX, 1}}},
      {false,
       11,
       {{0, F3, POS, 0},
        {12, F4, POS, 1},
        {28, F3, NOR, 0},
        {40, F3, TAN, 0},
        {52, F3, BIN, 0},
        {64, C, COL, 0},
        {68, C, COL, 1},
        {72, F2, TEX, 0},
        {80, F2, TEX, 1}}},
      {false,
       9,
       {{0, F4, POS, 0},
        {16, C, COL, 0},
        {20, F2, TEX, 0},
        {28, F2, TEX, 1},
        {36, F2, TEX, 2},
        {44, F2, TEX, 3},
        {52, F2, TEX, 4},
        {60, F2, TEX, 5},
        {68, F2, TEX, 6},
        {76, F2, TEX, 7}}},
      {true, 0, {{0, F3, POS, 0}, {12, F3, NOR, 0}, {24, C, COL, 0}, {28, C, COL, 1}}},
      {true,
       9 + 1,
       {{0, F3, POS, 0},
        {12, U4, BI, 0},
        {16, F4, BW, 0},
        {32, F3, NOR, 0},
        {44, C, COL, 0},
        {48, C, COL, 1},
        {52, F4, TEX, 0}}},
      {true,
       27 + 2,
       {{0, F3, POS, 0},
        {12, F3, TAN, 0},
        {24, F3, BIN, 0},
        {36, F3, NOR, 0},
        {48, C, COL, 0},
        {52, C, COL, 1},
        {56, F4, TEX, 0},
        {72, F4, TEX, 1}}},
      {true,
       45 + 3,
       {{0, F3, POS, 0},
        {12, U4, BI, 0},
        {16, U4, BI, 1},
        {20, F4, BW, 0},
        {36, F4, BW, 1},
        {52, F3, TAN, 0},
        {64, F3, BIN, 0},
        {76, F3, NOR, 0},
        {88, C, COL, 0},
        {92, C, COL, 1},
        {96, F4, TEX, 0},
        {112, F4, TEX, 1},
        {128, F4, TEX, 2}}},
  };
  for (const DeclCase& c : cases) {
    IDirect3DVertexDeclaration9* decl =
        c.model ? Graphics_D3D9_VertexDecls.model[c.number] : Graphics_D3D9_VertexDecls.fixed[c.number];
    ASSERT_NE(decl, nullptr) << c.number;
    // One place more than the longest declaration, for the end marker. GetDeclaration writes the
    // number of elements, marker included, back to `count`.
    D3DVERTEXELEMENT9 read[MAXD3DDECLLENGTH + 1];
    UINT count = MAXD3DDECLLENGTH + 1;
    ASSERT_EQ(decl->GetDeclaration(read, &count), D3D_OK);
    std::vector<std::vector<int>> got;
    // Leaves out the end marker. Writing i + 1 < count instead of i < count - 1 avoids wrapping
    // round in unsigned arithmetic should count be 0.
    for (UINT i = 0; i + 1 < count; ++i) {
      EXPECT_EQ(read[i].Stream, 0);
      EXPECT_EQ(read[i].Method, D3DDECLMETHOD_DEFAULT);
      got.push_back({read[i].Offset, read[i].Type, read[i].Usage, read[i].UsageIndex});
    }
    EXPECT_EQ(got, c.elements) << (c.model ? "model " : "fixed ") << c.number;
  }
  // The twins of the table are the same lists.
  D3DVERTEXELEMENT9 a[D3D9DeclElementLimit + 1], b[D3D9DeclElementLimit + 1];
  // FixedElements returns the number of elements without the end marker, so n + 1 entries are
  // compared and the marker has to match too. The element struct is 8 bytes with no padding, which
  // makes memcmp valid.
  for (const auto& twins : {std::pair<int, int>{0, 2}, {3, 4}, {7, 10}, {8, 11}}) {
    const int n = Graphics_D3D9_VertexDecls_FixedElements(twins.first, a);
    ASSERT_EQ(Graphics_D3D9_VertexDecls_FixedElements(twins.second, b), n);
    EXPECT_EQ(std::memcmp(a, b, sizeof a[0] * (n + 1)), 0) << twins.first;
  }
  // The cases above look at four model declarations; this makes sure that the remaining slots were
  // created as well.
  EXPECT_TRUE(std::all_of(std::begin(Graphics_D3D9_VertexDecls.model), std::end(Graphics_D3D9_VertexDecls.model),
                          [](IDirect3DVertexDeclaration9* d) { return d != nullptr; }));
  // The model numbers run from 0 to 53, so 54 is the first one refused.
  EXPECT_EQ(Graphics_D3D9_VertexDecls_ModelElements(54, a), -1);
  // Releasing must also null the table entries, so that nothing later binds a declaration that is
  // gone.
  Graphics_D3D9_VertexDecls_Release();
  EXPECT_TRUE(std::all_of(std::begin(Graphics_D3D9_VertexDecls.fixed), std::end(Graphics_D3D9_VertexDecls.fixed),
                          [](IDirect3DVertexDeclaration9* d) { return d == nullptr; }));
}

}  // namespace
