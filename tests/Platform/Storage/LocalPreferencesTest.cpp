/*
 * Exercises the preferences database on real files under a temporary XDG home, so each test starts
 * with an empty store and leaves the user's settings alone. The tests map an application
 * identifier to a database path, open one or more connections on it and check what reads give back
 * after reopening, after merges from several threads and for identifiers that can't serve as a
 * directory name.
 */
#include "Platform/Storage/LocalPreferences.h"

#include "Platform/Storage/StorageTestSupport.h"

using platform::ByteValue;
using platform::LocalPreferences;
using storage_test::bytes;

namespace {

TEST(LocalPreferencesTest, KeepsAnyKeyAndBinaryValueAcrossReopening) {
    storage_test::TemporaryXdgHome home;
    const auto file = LocalPreferences::databasePath("com.zentrel.workshopbay3d");
    // Two steps up from the file lies the config directory, so each application gets a directory
    // of its own there.
    ASSERT_EQ(file.parent_path().parent_path(), home.root() / "config");

    // Keys and values must be treated as plain data: a key that contains SQL has to be bound, not
    // pasted into a statement, and a value may hold zero bytes, so its length can't come from a
    // terminator.
    const struct {
        const char* name;
        std::string key;
        ByteValue value;
    } cases[] = {
        {"ledger key", "com.zentrel.workspace_crdt.com.zentrel.workshopbay3d", bytes("{\"appID\":\"x\"}")},
        {"quote and SQL in key", "k'); DROP TABLE preferences;--", bytes("still here")},
        {"empty key, NUL bytes", "", ByteValue{0, 1, 0, 255}},
        {"empty value", "empty", ByteValue{}},
        {"unicode key", "cl\xC3\xA9", bytes("\xE2\x80\xA2")},
    };
    {
        // The inner scope closes this connection before the file is opened again, so the values
        // below must come from disk.
        LocalPreferences prefs(file);
        for (const auto& c : cases) ASSERT_TRUE(prefs.write(c.key, c.value)) << c.name;
        ASSERT_TRUE(prefs.write(cases[0].key, bytes("replaced")));
    }
    LocalPreferences reopened(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = reopened.read(c.key);
        ASSERT_TRUE(value.has_value());
        // The loop variable is a reference, so its address tells whether this is the first case,
        // the one overwritten above.
        EXPECT_EQ(*value, &c == &cases[0] ? bytes("replaced") : c.value);
    }
    // An absent key gives no value, which stays distinct from a key stored with an empty one.
    EXPECT_FALSE(reopened.read("never written").has_value());
}

TEST(LocalPreferencesTest, MergedWritesOfSeveralConnectionsLoseNothing) {
    storage_test::TemporaryXdgHome home;
    const auto file = platform::LocalPreferences::databasePath("com.zentrel.workshopbay3d");
    std::vector<std::unique_ptr<platform::LocalPreferences>> connections;
    // One connection per writer, so the writers meet in the database file and not in a lock inside
    // one shared object.
    for (int i = 0; i < 4; ++i) connections.push_back(std::make_unique<platform::LocalPreferences>(file));
    const auto expected = storage_test::mergeFromThreads(4, 50, [&](int writer, const std::string& line) {
        // Reading, merging and storing must be one step for the other connections. If two writers
        // both started from the same stored lines, the later store would erase the earlier
        // writer's line.
        const auto now = connections[static_cast<std::size_t>(writer)]->writeMerged(
            "com.zentrel.doc", storage_test::bytes(line), storage_test::unionOfLines);
        EXPECT_TRUE(now && storage_test::linesOf(now).contains(line));
    });
    EXPECT_EQ(storage_test::linesOf(connections[0]->read("com.zentrel.doc")), expected);
    // The merge sees what is stored: a plain write's value is the starting point of the next merge.
    ASSERT_TRUE(connections[1]->write("com.zentrel.doc", storage_test::bytes("only\n")));
    EXPECT_EQ(connections[2]->writeMerged("com.zentrel.doc", storage_test::bytes("more"),
                                          storage_test::unionOfLines),
              storage_test::bytes("more\nonly\n"));
}

TEST(LocalPreferencesTest, EachApplicationHasItsOwnDatabase) {
    storage_test::TemporaryXdgHome home;
    auto a = LocalPreferences::shared("com.zentrel.alpha3d");
    auto b = LocalPreferences::shared("com.zentrel.beta3d");
    // Asking again for the same identifier returns the same object, not a second connection.
    EXPECT_EQ(a, LocalPreferences::shared("com.zentrel.alpha3d"));
    ASSERT_TRUE(a->write("k", bytes("alpha")));
    EXPECT_FALSE(b->read("k").has_value());
    EXPECT_NE(a->databaseFile(), b->databaseFile());
}

TEST(LocalPreferencesTest, IdentifierThatIsNoFileNameStoresNothing) {
    storage_test::TemporaryXdgHome home;
    for (const char* id : {"", "..", "../escape", "a/b", ".hidden"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(LocalPreferences::databasePath(id).empty());
        // Built on the empty path, the object can still be used, but its writes report failure and
        // its reads find nothing.
        LocalPreferences prefs(LocalPreferences::databasePath(id));
        EXPECT_FALSE(prefs.write("k", bytes("v")));
        EXPECT_FALSE(prefs.read("k").has_value());
    }
    // Taken literally, "../escape" would climb out of config and land here.
    EXPECT_FALSE(std::filesystem::exists(home.root() / "escape"));
}

TEST(LocalPreferencesTest, RelativeXdgDirectoryFallsBackToHome) {
    storage_test::TemporaryXdgHome home;
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.root().c_str(), 1);
    // The XDG rules require absolute paths, so this value counts as unset and the default .config
    // under HOME applies.
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    EXPECT_EQ(LocalPreferences::databasePath("app"), home.root() / ".config" / "app" / "preferences.sqlite3");
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
