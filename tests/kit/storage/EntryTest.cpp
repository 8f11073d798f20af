/*
 * Checks how paths, entries, nodes and files behave on a real directory tree. The fixture lays out
 * a file, a directory and four symbolic links before each test, and the tests turn paths into an
 * entry_ref, a BEntry, a BNode or a BFile and compare what these report. Expected locations are
 * built from the resolved root, because a ref holds its directory with the links resolved. The
 * table of link cases runs on the same tree through a derived fixture.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "Path.h"
#include "StorageTestUtil.h"
#include "TestEnvironment.h"

namespace {

// SetUp runs before each test, so a test may rename or remove parts of the tree without regard to
// the others. It needs a directory that holds none of these names yet, since mkdir and symlink
// fail on an existing one.
class EntryTest : public testing::Test {
protected:
	void SetUp() override
	{
		// The root is resolved first: if it lay behind a link, the directory of a ref would differ
		// from the unresolved text and the comparisons would fail.
		char resolved[4096];
		ASSERT_NE(realpath(kit::test::FreshDirectory().c_str(), resolved), nullptr);
		fRoot = resolved;
		fFile = fRoot + "/file";
		FILE* file = fopen(fFile.c_str(), "w");
		ASSERT_NE(file, nullptr);
		fclose(file);
		ASSERT_EQ(mkdir((fRoot + "/dir").c_str(), 0700), 0);
		// Link targets are relative to the directory that holds the link, so link2 leads to link
		// and then to file. The target of dangling does not exist, and loop names itself.
		ASSERT_EQ(symlink("file", (fRoot + "/link").c_str()), 0);
		ASSERT_EQ(symlink("link", (fRoot + "/link2").c_str()), 0);
		ASSERT_EQ(symlink("missing", (fRoot + "/dangling").c_str()), 0);
		ASSERT_EQ(symlink("loop", (fRoot + "/loop").c_str()), 0);
	}

	std::string fRoot;
	std::string fFile;
};

TEST_F(EntryTest, RefOfAnExistingAndOfANotYetExistingFile)
{
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(fFile.c_str(), &ref), B_OK);
	EXPECT_EQ(ref.directory, fRoot);
	EXPECT_EQ(ref.name, "file");

	// Just the directory part has to exist. The ref and the BEntry are valid for a name that is
	// still free, and Exists() is what tells the difference.
	entry_ref future;
	ASSERT_EQ(get_ref_for_path((fRoot + "/dir/not-yet").c_str(), &future), B_OK);
	EXPECT_EQ(future.directory, fRoot + "/dir");
	EXPECT_EQ(future.name, "not-yet");
	BEntry entry(&future);
	EXPECT_EQ(entry.InitCheck(), B_OK);
	EXPECT_FALSE(entry.Exists());
	BPath path(&future);
	EXPECT_EQ(std::string(path.Path()), fRoot + "/dir/not-yet");
}

TEST_F(EntryTest, MissingParentIsAnError)
{
	// The ref starts with known contents so that the test can show that a failed call leaves them
	// unchanged.
	entry_ref ref("untouched", "ref");
	status_t status = get_ref_for_path((fRoot + "/no/such/file").c_str(), &ref);
	EXPECT_LT(status, 0);
	EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
	EXPECT_EQ(ref, entry_ref("untouched", "ref"));
	// A regular file in the directory part gives a different error from a missing directory.
	EXPECT_EQ(get_ref_for_path((fFile + "/below-a-file").c_str(), &ref), B_NOT_A_DIRECTORY);
	EXPECT_EQ(get_ref_for_path("", &ref), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(get_ref_for_path(nullptr, &ref), B_BAD_VALUE);

	// A BEntry that could not be set gives no ref: the caller's stays empty.
	BEntry entry((fRoot + "/no/such/file").c_str(), false);
	entry_ref empty;
	EXPECT_NE(entry.GetRef(&empty), B_OK);
	EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(EntryTest, RelativePathsAndDots)
{
	// Relative paths start at the process's current directory, here root/dir. So "../file" becomes
	// root plus "file", and "." becomes root plus "dir", not a ref whose name is a dot.
	ASSERT_EQ(chdir((fRoot + "/dir").c_str()), 0);
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path("../file", &ref), B_OK);
	EXPECT_EQ(ref, entry_ref(fRoot.c_str(), "file"));
	ASSERT_EQ(get_ref_for_path(".", &ref), B_OK);
	EXPECT_EQ(ref, entry_ref(fRoot.c_str(), "dir"));
	ASSERT_EQ(get_ref_for_path("new", &ref), B_OK);
	EXPECT_EQ(ref, entry_ref((fRoot + "/dir").c_str(), "new"));
	// The directory part goes through links as the kernel does.
	ASSERT_EQ(symlink((fRoot + "/dir").c_str(), (fRoot + "/dirlink").c_str()), 0);
	ASSERT_EQ(get_ref_for_path((fRoot + "/dirlink/x").c_str(), &ref), B_OK);
	EXPECT_EQ(ref, entry_ref((fRoot + "/dir").c_str(), "x"));
	// The root has no parent to serve as the directory part, so the test only asks that its ref
	// leads back to "/".
	ASSERT_EQ(get_ref_for_path("/", &ref), B_OK);
	EXPECT_EQ(std::string(BPath(&ref).Path()), "/");
}

// One path below the root, whether a link at its end is followed, and the name and kind the entry
// should then have.
struct LinkCase {
	const char* leaf;
	bool traverse;
	const char* expectedLeaf; // NULL: SetTo fails
	bool isLink;
};

// googletest finds this function by the argument's type and uses it to show the parameter in its
// output.
void PrintTo(const LinkCase& c, std::ostream* os)
{
	*os << c.leaf << (c.traverse ? " followed" : " not followed");
}

// Deriving from EntryTest gives each case its own copy of the tree.
class EntryLinks : public EntryTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(EntryLinks, FollowOrNot)
{
	const LinkCase& c = GetParam();
	BEntry entry((fRoot + "/" + c.leaf).c_str(), c.traverse);
	// Following loop never arrives at a target, so the entry must fail with the link limit instead
	// of naming the link.
	if (!c.expectedLeaf) {
		EXPECT_EQ(entry.InitCheck(), B_LINK_LIMIT);
		return;
	}
	ASSERT_EQ(entry.InitCheck(), B_OK);
	// GetName gets no size, so the buffer must have room for the longest file name.
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(entry.GetName(name), B_OK);
	EXPECT_STREQ(name, c.expectedLeaf);
	EXPECT_EQ(entry.IsSymLink(), c.isLink);
}

// Following dangling succeeds and gives "missing", as the final name need not exist. Following
// link2 takes two steps and ends at "file".
INSTANTIATE_TEST_SUITE_P(Cases, EntryLinks,
                         testing::Values(LinkCase{"link", false, "link", true},
                                         LinkCase{"link", true, "file", false},
                                         LinkCase{"link2", true, "file", false},
                                         LinkCase{"dangling", false, "dangling", true},
                                         LinkCase{"dangling", true, "missing", false},
                                         LinkCase{"loop", false, "loop", true},
                                         LinkCase{"loop", true, nullptr, false}));

TEST_F(EntryTest, KindsPathsAndParent)
{
	BEntry file(fFile.c_str());
	EXPECT_TRUE(file.Exists());
	EXPECT_TRUE(file.IsFile());
	EXPECT_FALSE(file.IsDirectory());
	BEntry dir((fRoot + "/dir").c_str());
	EXPECT_TRUE(dir.IsDirectory());
	BPath path;
	ASSERT_EQ(file.GetPath(&path), B_OK);
	EXPECT_EQ(std::string(path.Path()), fFile);
	BEntry parent;
	ASSERT_EQ(file.GetParent(&parent), B_OK);
	ASSERT_EQ(parent.GetPath(&path), B_OK);
	EXPECT_EQ(std::string(path.Path()), fRoot);
	BEntry root("/");
	EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
	// Equality goes by the place the entries name: the text with "/dir/.." leads to the same
	// directory and name.
	EXPECT_TRUE(BEntry(fFile.c_str()) == BEntry((fRoot + "/dir/../file").c_str()));

	// An entry that was never set reports B_NO_INIT, while one set from an empty ref reports
	// B_BAD_VALUE.
	BEntry unset;
	entry_ref ref;
	EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
	EXPECT_EQ(unset.GetRef(&ref), B_NO_INIT);
	EXPECT_FALSE(unset.Exists());
	entry_ref empty;
	EXPECT_EQ(BEntry(&empty).InitCheck(), B_BAD_VALUE);
}

TEST_F(EntryTest, RenameAndRemove)
{
	// The BEntry keeps up with its own renames, so each call below starts from the place where the
	// last one left the file.
	BEntry entry(fFile.c_str());
	ASSERT_EQ(entry.Rename("renamed"), B_OK);
	entry_ref ref;
	ASSERT_EQ(entry.GetRef(&ref), B_OK);
	EXPECT_EQ(ref.name, "renamed");
	EXPECT_TRUE(entry.Exists());
	// Makes a second file under the old name, so that the next rename meets an existing one. It is
	// refused by default and replaces the file when the second argument is true.
	FILE* other = fopen(fFile.c_str(), "w");
	ASSERT_NE(other, nullptr);
	fclose(other);
	EXPECT_EQ(entry.Rename("file"), B_FILE_EXISTS);
	ASSERT_EQ(entry.Rename("file", true), B_OK);
	ASSERT_EQ(entry.Rename("dir/moved"), B_OK); // relative to the entry's directory
	ASSERT_EQ(entry.GetRef(&ref), B_OK);
	EXPECT_EQ(ref, entry_ref((fRoot + "/dir").c_str(), "moved"));
	// The entry now lies in root/dir, so a bare "file" would stay there. The absolute path takes
	// it back to the root and leaves dir empty for its removal below.
	ASSERT_EQ(entry.Rename((fRoot + "/file").c_str()), B_OK);
	ASSERT_EQ(entry.Remove(), B_OK);
	EXPECT_FALSE(entry.Exists());
	EXPECT_EQ(BEntry((fRoot + "/dir").c_str()).Remove(), B_OK);
}

TEST_F(EntryTest, NodeAndFileOpenAndCreate)
{
	std::string path = fRoot + "/dir/created";
	BNode missing(path.c_str());
	EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
	BFile created(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(created.InitCheck(), B_OK);
	EXPECT_EQ(created.Write("hello", 5), 5);
	// The write left the position at 5, the end of the file, where a read would bring nothing.
	EXPECT_EQ(created.Seek(0, SEEK_SET), 0);
	// The read asks for 8 bytes and gets 5. The zeros left in the buffer end the string for the
	// comparison.
	char buffer[8] = {};
	EXPECT_EQ(created.Read(buffer, sizeof(buffer)), 5);
	EXPECT_STREQ(buffer, "hello");
	EXPECT_EQ(BFile(path.c_str(), B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS).InitCheck(),
	          B_FILE_EXISTS);
	BFile erased(path.c_str(), B_WRITE_ONLY | B_ERASE_FILE);
	ASSERT_EQ(erased.InitCheck(), B_OK);
	// Starting at -1 shows that the 0 comes from GetSize. The file held 5 bytes before it was
	// opened with B_ERASE_FILE.
	off_t size = -1;
	ASSERT_EQ(erased.GetSize(&size), B_OK);
	EXPECT_EQ(size, 0);
	EXPECT_FALSE(erased.IsReadable());
	EXPECT_TRUE(erased.IsWritable());
	EXPECT_EQ(BFile((fRoot + "/dir").c_str(), B_READ_ONLY).InitCheck(), B_IS_A_DIRECTORY);

	// The node follows the link; node_refs of the same file agree.
	BNode viaLink((fRoot + "/link").c_str());
	BNode direct(fFile.c_str());
	node_ref a, b;
	ASSERT_EQ(viaLink.GetNodeRef(&a), B_OK);
	ASSERT_EQ(direct.GetNodeRef(&b), B_OK);
	EXPECT_EQ(a, b);
	struct stat st;
	ASSERT_EQ(stat(fFile.c_str(), &st), 0);
	EXPECT_EQ(a.node, st.st_ino);
	EXPECT_EQ(a.device, st.st_dev);
	entry_ref ref(fRoot.c_str(), "file");
	EXPECT_EQ(BNode(&ref).InitCheck(), B_OK);
}

} // namespace
