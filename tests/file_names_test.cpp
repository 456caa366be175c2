// How the names of the command line are found in their folders, on tables of
// folders and names in memory and in a folder on disk: exact spellings,
// matches without regard to case, the order among several, and the
// components that are not looked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/letter_case.h"
#include "driver/file_names.h"
#include "fixture/files.h"
#include "platform/file_system.h"

namespace {

// Folders as a table: each folder, named as the matching names it, with its
// entries. A folder that is not in the table cannot be read; one listed in
// `searchable_only` has entries that are found by their exact name but
// cannot be listed.
class TableFolders final : public tuneweld::Folders {
 public:
  TableFolders(std::map<std::string, std::vector<std::string>> folders, std::vector<std::string> searchable_only = {})
      : folders_(std::move(folders)), searchable_only_(std::move(searchable_only)) {}

  bool has_entry(const std::string& folder, const std::string& name) const override {
    ++exact_lookups;
    const auto found = folders_.find(folder);
    if (found == folders_.end()) return false;
    for (const std::string& entry : found->second) {
      if (entry == name) return true;
    }
    return false;
  }
  bool list(const std::string& folder, const std::function<void(std::string_view)>& visit) const override {
    listed.push_back(folder);
    for (const std::string& hidden : searchable_only_) {
      if (hidden == folder) return false;
    }
    const auto found = folders_.find(folder);
    if (found == folders_.end()) return false;
    for (const std::string& entry : found->second) visit(entry);
    return true;
  }

  mutable int exact_lookups = 0;
  mutable std::vector<std::string> listed;  // every folder asked for its entries, in order

 private:
  std::map<std::string, std::vector<std::string>> folders_;
  std::vector<std::string> searchable_only_;
};

TEST(NameMatching, OneNameInAListOfEntries) {
  struct Case {
    std::string name;
    std::vector<std::string> entries;
    std::optional<std::string> found;
  };
  const std::vector<Case> cases = {
      {"SONG.ROL", {"SONG.ROL"}, "SONG.ROL"},
      {"SONG.ROL", {"song.rol"}, "song.rol"},
      {"SONG.ROL", {"Song.Rol", "other"}, "Song.Rol"},
      // The exact spelling wins wherever it stands in the listing.
      {"SONG.ROL", {"song.rol", "Song.rol", "SONG.ROL"}, "SONG.ROL"},
      // Among several matches the first in byte order: capitals sort first.
      {"SONG.ROL", {"song.rol", "sOng.rol", "Song.rol"}, "Song.rol"},
      {"SONG.ROL", {"song.rol", "sonG.rol", "sOng.rol"}, "sOng.rol"},
      // Only ASCII letters have a case; other bytes must be equal.
      {"\xC9T\xC9.ROL", {"\xE9t\xE9.rol"}, std::nullopt},
      {"\xC9T\xC9.ROL", {"\xC9t\xC9.rol"}, "\xC9t\xC9.rol"},
      {"A_1-B.ROL", {"a_1-b.rol"}, "a_1-b.rol"},
      // A match is of the whole name, never a part of it.
      {"SONG", {"song.rol", "songs", "son"}, std::nullopt},
      {"SONG.ROL", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tuneweld::match_name(c.name, c.entries), c.found) << c.name;
    // A kept listing finds the same entry by its grouped names, from the
    // listing it reads and from the names it keeps.
    const TableFolders folders({{"", c.entries}});
    const tuneweld::KeptListing kept(folders);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(kept.match_entry("", c.name), c.found) << c.name;
    EXPECT_EQ(folders.listed.size(), 1u) << c.name;
  }
}

// The output's extension follows the case of the song's: lower case only
// when the song's has ASCII small letters and no capitals. No other byte has
// a case, not even the letters of an 8-bit code page, nor the bytes 128
// above A to Z and a to z.
TEST(FileNames, OnlyAsciiLettersGiveTheOutputsExtensionItsCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"song.r\xF4l", "song.mdi"},
      {"song.\xE9\xE8", "song.MDI"},
      {"SONG.\xC9", "SONG.MDI"},
      {"song.\xE1\xF2\xFA", "song.MDI"},  // 'a', 'r', 'z' plus 128
      {"song.\xC1r", "song.mdi"},           // 'A' plus 128 is no capital
      {"song.r\xD2l", "song.mdi"},
      {"song.`{", "song.MDI"},             // the neighbours of a and z
      {"song.@[", "song.MDI"},             // and of A and Z
      {"song.a@", "song.mdi"},
      {"song.z[", "song.mdi"},
      {"song.aZ", "song.MDI"},
      {"song.1", "song.MDI"},
  };
  for (const auto& [song, output] : cases) EXPECT_EQ(tuneweld::derive_output_name(song), output) << song;
}

struct SpellingCase {
  const char* label;
  std::string path;      // as the command line gives it, upper-cased
  std::string fallback;  // as typed; "" for none
  std::string spelled;
};

// A small tree. The current folder is "" at the start of a path and "." after
// a leading "./"; the root is "/".
TableFolders tree() {
  return TableFolders({
      {"", {".", "..", "Music", "song.rol", "Song.ROL", "music.old", "STANDARD.BNK"}},
      {".", {".", "..", "Music", "song.rol", "Song.ROL", "music.old", "STANDARD.BNK"}},
      {"Music", {".", "..", "SONG.ROL", "Tune.Rol"}},
      {"music.old", {"tune.rol"}},
      {"..", {"a", "B"}},
      {"../a", {"tune.rol"}},
      {"/", {"home", "Tunes"}},
      {"/Tunes", {"x.rol"}},
  });
}

std::vector<SpellingCase> spelling_cases() {
  return {
      {"exact", "STANDARD.BNK", "", "STANDARD.BNK"},
      {"first_match_in_byte_order", "SONG.ROL", "", "Song.ROL"},
      {"folder_and_file", "MUSIC/TUNE.ROL", "", "Music/Tune.Rol"},
      {"folder_with_a_dot", "MUSIC.OLD/TUNE.ROL", "", "music.old/tune.rol"},
      {"current_folder_prefix", "./MUSIC/SONG.ROL", "", "./Music/SONG.ROL"},
      {"folder_above", "../A/TUNE.ROL", "", "../a/tune.rol"},
      {"absolute", "/TUNES/X.ROL", "", "/Tunes/x.rol"},
      {"doubled_slash", "MUSIC//SONG.ROL", "", "Music//SONG.ROL"},
      // A missing file keeps the spelling typed, the folders above it are
      // still matched.
      {"missing_file_as_typed", "MUSIC/NEW.MID", "music/New.Mid", "Music/New.Mid"},
      {"missing_file_without_fallback", "MUSIC/NEW.MID", "", "Music/NEW.MID"},
      // Nothing below a missing folder is looked for.
      {"below_a_missing_folder", "NONE/MUSIC/SONG.ROL", "none/Music/song.rol", "none/Music/song.rol"},
      // A fallback that does not split like the path is not used.
      {"fallback_of_another_shape", "MUSIC/NEW.MID", "new.mid", "Music/NEW.MID"},
  };
}

TEST(NameMatching, PathsSpelledAsTheTableHoldsThem) {
  for (const SpellingCase& c : spelling_cases()) {
    const TableFolders folders = tree();
    EXPECT_EQ(tuneweld::find_spelling(c.path, c.fallback, folders), c.spelled) << c.label;
  }
}

TEST(NameMatching, AKeptListingSpellsAsTheFoldersAndListsEachFolderOnce) {
  // Every case, and all of them in a row through one kept listing, spell as
  // the folders themselves do.
  {
    const TableFolders folders = tree();
    const tuneweld::KeptListing kept(folders);
    for (const SpellingCase& c : spelling_cases()) {
      EXPECT_EQ(tuneweld::find_spelling(c.path, c.fallback, kept), c.spelled) << c.label;
    }
  }
  {
    // No folder is listed twice, whatever is looked for in between.
    const TableFolders folders = tree();
    const tuneweld::KeptListing kept(folders);
    EXPECT_EQ(tuneweld::find_spelling("SONG.ROL", "", kept), "Song.ROL");
    EXPECT_EQ(tuneweld::find_spelling("MUSIC/TUNE.ROL", "", kept), "Music/Tune.Rol");
    EXPECT_EQ(tuneweld::find_spelling("MUSIC/SONG.ROL", "", kept), "Music/SONG.ROL");
    EXPECT_EQ(tuneweld::find_spelling("music.OLD", "", kept), "music.old");
    EXPECT_EQ(tuneweld::find_spelling("MUSIC/TUNE.ROL", "", kept), "Music/Tune.Rol");
    EXPECT_EQ(folders.listed, (std::vector<std::string>{"", "Music"}));
  }
  {
    // A folder that cannot be read, and one whose names pass the bound,
    // are listed each time.
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i) many.push_back(std::string(250, 'a') + std::to_string(i));
    const std::string last_name = tuneweld::to_upper(many.back());
    const TableFolders folders({{"", {"Locked", "Many"}}, {"Locked", {"tune.rol"}}, {"Many", many}}, {"Locked"});
    const tuneweld::KeptListing kept(folders, 64 * 1024);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(tuneweld::find_spelling("Locked/TUNE.ROL", "Locked/Tune.rol", kept), "Locked/Tune.rol");
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(tuneweld::find_spelling("Many/" + last_name, "", kept), "Many/" + many.back());
    EXPECT_EQ(folders.listed, (std::vector<std::string>{"Locked", "Locked", "Many", "Many"}));
  }
}

TEST(NameMatching, ExactNameIsFoundWithoutAListingAndMissingFoldersStopTheSearch) {
  {
    // An exact name is found in a folder that cannot be listed; a name
    // that is not exact is not.
    const TableFolders folders({{"Locked", {"SONG.ROL", "tune.rol"}}, {"", {"Locked"}}}, {"Locked"});
    EXPECT_EQ(tuneweld::find_spelling("LOCKED/SONG.ROL", "", folders), "Locked/SONG.ROL");
    EXPECT_EQ(tuneweld::find_spelling("LOCKED/TUNE.ROL", "Locked/Tune.rol", folders), "Locked/Tune.rol");
  }
  {
    // The exact entry is asked for first: no listing is read for it.
    const TableFolders folders = tree();
    EXPECT_EQ(tuneweld::find_spelling("STANDARD.BNK", "", folders), "STANDARD.BNK");
    EXPECT_EQ(folders.exact_lookups, 1);
    EXPECT_TRUE(folders.listed.empty());
  }
  {
    // After the first component with no match no folder is asked again;
    // ".", ".." and empty components are never looked for.
    const TableFolders folders = tree();
    EXPECT_EQ(tuneweld::find_spelling("./NONE/../MUSIC/SONG.ROL", "", folders), "./NONE/../MUSIC/SONG.ROL");
    EXPECT_EQ(folders.listed, std::vector<std::string>{"."});
  }
}

}  // namespace

namespace {

TEST(NameMatching, AFolderOnDiskIsListedWholeHoweverManyReadsItTakes) {
  // Names of 60 bytes: the folder's entries take several reads of the
  // system's listing.
  const fixture::TempDir dir;
  std::set<std::string> expected = {".", "..", "Tune.rol", "tune.ROL"};
  for (int i = 0; i < 1500; ++i) {
    const std::string number = std::to_string(i);
    expected.insert("entry-" + std::string(54 - number.size(), '0') + number);
  }
  for (const std::string& name : expected) {
    if (name != "." && name != "..") {
      ASSERT_TRUE(fixture::write_file(dir.at(name), {}));
    }
  }

  std::multiset<std::string> listed;
  ASSERT_TRUE(platform::list_folder(dir.path(), [&listed](std::string_view name) { listed.emplace(name); }));
  EXPECT_EQ(listed, std::multiset<std::string>(expected.begin(), expected.end()));
  EXPECT_FALSE(platform::list_folder(dir.at("none"), [](std::string_view) {}));

  // The first match in byte order, wherever the listing gives it.
  EXPECT_EQ(tuneweld::find_spelling(dir.at("TUNE.ROL")), dir.at("Tune.rol"));
  const tuneweld::KeptListing kept;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(tuneweld::find_spelling(dir.at("TUNE.ROL"), "", kept), dir.at("Tune.rol"));
}

}  // namespace

namespace {

// A kept folder learns the entries the run makes in it, under every name the
// matching has for it; only those.
TEST(NameMatching, AKeptFolderLearnsTheEntriesTheRunMakesInIt) {
  const fixture::TempDir dir;
  dir.make_folder("other");
  ASSERT_TRUE(fixture::write_file(dir.at("Tune.rol"), {}));
  tuneweld::KeptListing kept;
  EXPECT_FALSE(kept.keeps_folders());
  EXPECT_EQ(tuneweld::find_spelling(dir.at("TUNE.ROL"), "", kept), dir.at("Tune.rol"));
  EXPECT_EQ(tuneweld::find_spelling(dir.at("./TUNE.ROL"), "", kept), dir.at("./Tune.rol"));
  EXPECT_EQ(tuneweld::find_spelling(dir.at("OTHER/TUNE.ROL"), "", kept), dir.at("other/TUNE.ROL"));
  EXPECT_TRUE(kept.keeps_folders());

  // "TUne.rol" comes before "Tune.rol" in byte order.
  ASSERT_TRUE(fixture::write_file(dir.at("TUne.rol"), {}));
  ASSERT_TRUE(fixture::write_file(dir.at("other/tune.rol"), {}));
  EXPECT_EQ(tuneweld::find_spelling(dir.at("TUNE.ROL"), "", kept), dir.at("Tune.rol"));  // not told yet
  const std::optional<platform::EntryPlace> made = platform::place_of(dir.at("TUne.rol"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, "TUne.rol");
  kept.created(*made);
  EXPECT_EQ(tuneweld::find_spelling(dir.at("TUNE.ROL"), "", kept), dir.at("TUne.rol"));
  EXPECT_EQ(tuneweld::find_spelling(dir.at("./TUNE.ROL"), "", kept), dir.at("./TUne.rol"));
  EXPECT_EQ(tuneweld::find_spelling(dir.at("OTHER/TUNE.ROL"), "", kept), dir.at("other/TUNE.ROL"));
}

// The place an output's name leads to: through links, relative ones read
// from their own folder, to a name that may not exist yet; nothing for a
// loop or a missing folder.
TEST(FilePlaces, ANameLeadsThroughItsLinksToAnEntryOfAFolder) {
  const fixture::TempDir dir;
  dir.make_folder("sub");
  ASSERT_TRUE(fixture::write_file(dir.at("real.mdi"), {}));
  ASSERT_EQ(::symlink("../real.mdi", dir.at("sub/up.mdi").c_str()), 0);
  ASSERT_EQ(::symlink("sub/up.mdi", dir.at("twice.mdi").c_str()), 0);
  ASSERT_EQ(::symlink("new.mdi", dir.at("sub/dangling.mdi").c_str()), 0);
  ASSERT_EQ(::symlink("loop.mdi", dir.at("loop.mdi").c_str()), 0);
  const std::optional<platform::FileIdentity> top = platform::identity_of(dir.path());
  const std::optional<platform::FileIdentity> sub = platform::identity_of(dir.at("sub"));
  ASSERT_TRUE(top && sub && *top != *sub);

  struct Case {
    std::string name;
    std::optional<platform::EntryPlace> place;
  };
  const std::vector<Case> cases = {
      {"real.mdi", platform::EntryPlace{*top, "real.mdi"}},
      {"sub/up.mdi", platform::EntryPlace{*top, "real.mdi"}},
      {"twice.mdi", platform::EntryPlace{*top, "real.mdi"}},
      {"sub/dangling.mdi", platform::EntryPlace{*sub, "new.mdi"}},
      {"sub/../missing.mdi", platform::EntryPlace{*top, "missing.mdi"}},
      {"loop.mdi", std::nullopt},
      {"none/x.mdi", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::place_of(dir.at(c.name)), c.place) << c.name;
  EXPECT_EQ(platform::identity_of(dir.at("twice.mdi")), platform::identity_of(dir.at("real.mdi")));
  EXPECT_FALSE(platform::identity_of(dir.at("sub/dangling.mdi")));
}

}  // namespace
