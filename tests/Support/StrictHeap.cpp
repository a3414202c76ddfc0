// Linked into every test. With ZUZI_STRICT_HEAP set (tools/test.sh
// --strict-heap, which also turns on the system heap's tail and free checks
// for the run), every heap of the process is validated after each case, so
// a write past a block or into a freed one fails the case that made it.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct HeapCheck : testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    std::vector<HANDLE> heaps(64);
    DWORD count;
    while ((count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data())) > heaps.size()) heaps.resize(count);
    for (DWORD i = 0; i < count; ++i) {
      if (!HeapValidate(heaps[i], 0, nullptr)) ADD_FAILURE() << "heap " << heaps[i] << " is damaged";
    }
  }
};

const bool registered = [] {
  if (GetEnvironmentVariableW(L"ZUZI_STRICT_HEAP", nullptr, 0) == 0) return false;
  testing::UnitTest::GetInstance()->listeners().Append(new HeapCheck);
  return true;
}();

}  // namespace
