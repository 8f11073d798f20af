/*
 * Checks that file references carried in a BMessage still name the same files after flattening,
 * within one process and across a fork. The fixture makes a directory with one real file, and
 * WithRefs stores two refs under one field name: index 0 for that file, index 1 for a name under
 * which nothing was created. The tests rely on that order.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Entry.h"
#include "File.h"
#include "Message.h"
#include "Path.h"
#include "StorageTestUtil.h"
#include "TestEnvironment.h"

namespace {

class RefMessage : public testing::Test {
protected:
	void SetUp() override
	{
		char resolved[4096];
		// Symbolic links are resolved here because the first test compares this root, as text,
		// with the path a ref yields.
		ASSERT_NE(realpath(kit::test::FreshDirectory().c_str(), resolved), nullptr);
		fRoot = resolved;
		BFile file((fRoot + "/exists").c_str(), B_READ_WRITE | B_CREATE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
	}

	BMessage WithRefs()
	{
		BMessage message('bwAM');
		entry_ref exists, future;
		EXPECT_EQ(get_ref_for_path((fRoot + "/exists").c_str(), &exists), B_OK);
		EXPECT_EQ(get_ref_for_path((fRoot + "/future").c_str(), &future), B_OK);
		message.AddRef("onClickRef", &exists);
		message.AddRef("onClickRef", &future);
		return message;
	}

	std::string fRoot;
};

TEST_F(RefMessage, RefsSurviveAFlattenToFilesThatDoAndDoNotExist)
{
	BMessage message = WithRefs();
	std::string flat;
	ASSERT_EQ(message.Flatten(&flat), B_OK);
	BMessage copy;
	ASSERT_EQ(copy.Unflatten(flat.data(), static_cast<ssize_t>(flat.size())), B_OK);

	entry_ref ref;
	ASSERT_EQ(copy.FindRef("onClickRef", 0, &ref), B_OK);
	EXPECT_EQ(std::string(BPath(&ref).Path()), fRoot + "/exists");
	EXPECT_TRUE(BEntry(&ref).Exists());
	ASSERT_EQ(copy.FindRef("onClickRef", 1, &ref), B_OK);
	EXPECT_EQ(ref.name, "future");
	BEntry future(&ref);
	// A ref to a file that is not there still makes a valid entry; only Exists tells the two
	// apart.
	EXPECT_EQ(future.InitCheck(), B_OK);
	EXPECT_FALSE(future.Exists());
	EXPECT_NE(copy.FindRef("onClickRef", 2, &ref), B_OK);
}

TEST_F(RefMessage, RefsReachAnotherProcess)
{
	BMessage message = WithRefs();
	std::string flat;
	ASSERT_EQ(message.Flatten(&flat), B_OK);
	int pipeFds[2];
	ASSERT_EQ(pipe(pipeFds), 0);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		// The child reads the flattened message and checks what it names:
		// exit 0 when both refs resolve as they should.
		close(pipeFds[1]);
		std::string received;
		char buffer[4096];
		ssize_t count;
		// read returns 0 only once no write end is open: the child has closed its copy above, and
		// the parent closes its own after writing.
		while ((count = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
			received.append(buffer, static_cast<size_t>(count));
		BMessage copy;
		entry_ref exists, future;
		if (copy.Unflatten(received.data(), static_cast<ssize_t>(received.size())) != B_OK ||
		    copy.FindRef("onClickRef", 0, &exists) != B_OK ||
		    copy.FindRef("onClickRef", 1, &future) != B_OK)
			_exit(1);
		BFile file(&exists, B_READ_ONLY);
		BEntry entry(&future);
		// _exit skips the exit work inherited from the parent. Code 1 means the message or a ref
		// could not be read, 2 that a ref resolved wrongly.
		_exit(file.InitCheck() == B_OK && entry.InitCheck() == B_OK && !entry.Exists() ? 0 : 2);
	}
	close(pipeFds[0]);
	ASSERT_EQ(write(pipeFds[1], flat.data(), flat.size()), static_cast<ssize_t>(flat.size()));
	close(pipeFds[1]);
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(RefMessage, AnEmptyRefNamesNothing)
{
	BMessage message;
	entry_ref empty;
	message.AddRef("onClickFile", &empty);
	// Starts out filled, so that IsEmpty below proves FindRef replaced the old content.
	entry_ref found("x", "y");
	ASSERT_EQ(message.FindRef("onClickFile", &found), B_OK);
	EXPECT_TRUE(found.IsEmpty());
	EXPECT_EQ(BEntry(&found).InitCheck(), B_BAD_VALUE);
	EXPECT_NE(BFile(&found, B_READ_ONLY).InitCheck(), B_OK);
	EXPECT_EQ(BPath(&found).InitCheck(), B_BAD_VALUE);
}

} // namespace
