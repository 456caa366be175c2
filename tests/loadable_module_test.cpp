/*
 * Opens modules by bare file name and checks both outcomes: a handle whose symbols can be looked
 * up and called, or null with the reason left in the caller's error string.
 */
#include "platform/loadable_module.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadableModule, LoadsAModuleBesideTheProgramAndCallsItsEntryPoint) {
  std::string error;
  const auto module = platform::LoadableModule::open("tuneweld-probe.so", error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_TRUE(error.empty());
  auto* answer = reinterpret_cast<int (*)()>(module->symbol("tuneweld_probe_answer"));
  // Fatal, since the next line calls through this pointer.
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(module->symbol("no_such_entry_point"), nullptr);
}

TEST(LoadableModule, AMissingModuleNamesEveryFolderTried) {
  std::string error;
  EXPECT_EQ(platform::LoadableModule::open("tuneweld-absent.so", error), nullptr);
  const std::vector<std::string> folders = platform::module_folders();
  // Fatal, because folders[1] is indexed below.
  ASSERT_EQ(folders.size(), 2u);
  for (const std::string& folder : folders) {
    // Folder and file name are joined without a separator, so each folder must end in its own
    // slash, as in "../lib/tuneweld/modules/" + "tuneweld-absent.so".
    EXPECT_NE(error.find(folder + "tuneweld-absent.so: not found"), std::string::npos) << error;
  }
  EXPECT_NE(folders[1].find("../lib/tuneweld/modules/"), std::string::npos);
}

TEST(LoadableModule, AFileThatIsNoModuleIsRefusedWithTheLoadersReason) {
  // The test program's own folder holds its CTest file, which is no module.
  std::string error;
  EXPECT_EQ(platform::LoadableModule::open("CTestTestfile.cmake", error), nullptr);
  // Only the file's name is required; the rest of the message is not compared.
  EXPECT_NE(error.find("CTestTestfile.cmake"), std::string::npos) << error;
}

}  // namespace
