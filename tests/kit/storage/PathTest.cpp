/*
 * Checks how BPath builds, cleans, extends and splits paths, and what it reports when it has none.
 * Most of this is work on the text alone. The exceptions are relative paths, which take in the
 * current directory, and normalising, which resolves links and so needs a real directory tree.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "Path.h"
#include "StorageTestUtil.h"
#include "TestEnvironment.h"

namespace {

// The two arguments of the constructor and the text they should give. A null leaf means that dir
// is the whole path.
struct PathCase {
	const char* dir;
	const char* leaf;
	const char* expected; // NULL: SetTo fails with B_BAD_VALUE
};

// Null pointers are spelled out, because streaming a null char pointer is undefined.
void PrintTo(const PathCase& c, std::ostream* os)
{
	*os << (c.dir ? c.dir : "NULL") << " + " << (c.leaf ? c.leaf : "NULL");
}

class PathSetTo : public testing::TestWithParam<PathCase> {};

TEST_P(PathSetTo, CleansTheText)
{
	const PathCase& c = GetParam();
	BPath path(c.dir, c.leaf);
	// A path that failed to set has no text at all, so Path() is null and not an empty string.
	if (!c.expected) {
		EXPECT_EQ(path.InitCheck(), B_BAD_VALUE);
		EXPECT_EQ(path.Path(), nullptr);
		return;
	}
	ASSERT_EQ(path.InitCheck(), B_OK);
	EXPECT_STREQ(path.Path(), c.expected);
}

// Repeated and trailing slashes and "." vanish, ".." removes the part before it and stops at the
// root. The leaf must be relative: an empty one adds nothing, while "/b" is refused.
INSTANTIATE_TEST_SUITE_P(Cases, PathSetTo,
                         testing::Values(PathCase{"/a/b", nullptr, "/a/b"},
                                         PathCase{"/a/b/", nullptr, "/a/b"},
                                         PathCase{"//a///b//", nullptr, "/a/b"},
                                         PathCase{"/a/./b/.", nullptr, "/a/b"},
                                         PathCase{"/a/b/../c", nullptr, "/a/c"},
                                         PathCase{"/..", nullptr, "/"}, PathCase{"/", nullptr, "/"},
                                         PathCase{"/a", "b/c", "/a/b/c"}, PathCase{"/a/", "", "/a"},
                                         PathCase{"/a", "/b", nullptr},
                                         PathCase{nullptr, "b", nullptr}));

TEST(Path, RelativePathsResolveAgainstTheCurrentDirectory)
{
	std::string root = kit::test::PrivateRoot();
	ASSERT_EQ(chdir(root.c_str()), 0);
	BPath path("x/y");
	ASSERT_EQ(path.InitCheck(), B_OK);
	// The expected text comes from getcwd, since that may differ from `root` if a link lies on the
	// way.
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	EXPECT_EQ(std::string(path.Path()), std::string(cwd) + "/x/y");
}

TEST(Path, LeafParentAndAppend)
{
	BPath path("/one/two");
	EXPECT_STREQ(path.Leaf(), "two");
	ASSERT_EQ(path.Append("Orrery/Bellwether/settings", false), B_OK);
	EXPECT_STREQ(path.Path(), "/one/two/Orrery/Bellwether/settings");
	EXPECT_STREQ(path.Leaf(), "settings");
	// A refused Append leaves the earlier path in place.
	EXPECT_EQ(path.Append("/absolute"), B_BAD_VALUE);
	EXPECT_STREQ(path.Path(), "/one/two/Orrery/Bellwether/settings");

	BPath parent;
	ASSERT_EQ(path.GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/one/two/Orrery/Bellwether");
	BPath top("/top");
	ASSERT_EQ(top.GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/");
	BPath root("/");
	// The root has an empty leaf and no parent, whereas the unset path below gives null for its
	// leaf.
	EXPECT_STREQ(root.Leaf(), "");
	EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);

	BPath unset;
	EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
	EXPECT_EQ(unset.Path(), nullptr);
	EXPECT_EQ(unset.Leaf(), nullptr);
	EXPECT_EQ(unset.Append("x"), B_NO_INIT);
}

TEST(Path, NormalizeResolvesLinksAndNeedsTheParent)
{
	std::string root = kit::test::FreshDirectory();
	ASSERT_EQ(mkdir((root + "/real").c_str(), 0700), 0);
	ASSERT_EQ(symlink((root + "/real").c_str(), (root + "/link").c_str()), 0);
	// Links above the test's own directory are resolved as well, so the expected path starts from
	// the resolved root.
	char resolved[4096];
	ASSERT_NE(realpath(root.c_str(), resolved), nullptr);

	// The link gives way to "real", while "new-file" itself need not exist.
	BPath path((root + "/link").c_str(), "new-file", true);
	ASSERT_EQ(path.InitCheck(), B_OK);
	EXPECT_EQ(std::string(path.Path()), std::string(resolved) + "/real/new-file");

	BPath missing((root + "/nowhere/deeper").c_str(), "leaf", true);
	EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
	// Without normalisation nothing needs to exist.
	BPath plain((root + "/nowhere/deeper").c_str(), "leaf", false);
	EXPECT_EQ(plain.InitCheck(), B_OK);
}

TEST(Path, FromRef)
{
	entry_ref ref("/some/dir", "file");
	BPath path(&ref);
	ASSERT_EQ(path.InitCheck(), B_OK);
	EXPECT_STREQ(path.Path(), "/some/dir/file");
	entry_ref empty;
	EXPECT_EQ(BPath(&empty).InitCheck(), B_BAD_VALUE);
	EXPECT_TRUE(BPath("/a/b") == "/a/b");
	EXPECT_TRUE(BPath("/a/b") == BPath("/a", "b"));
}

} // namespace
