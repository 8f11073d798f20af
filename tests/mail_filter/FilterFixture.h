// Helpers of the mail filter tests: a chain with its meta data for the
// filter to read, header messages, and a receiver that stands in for the
// server under its signature and keeps every notice it gets.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <Application.h>
#include <MailChain.h>
#include <MailChainRunner.h>
#include <Message.h>

#include "Bellwether.h"

namespace mailtest {

// The chain's meta data with "path" set (or not), and its runner.
struct FakeChain {
	explicit FakeChain(const char* path = nullptr) : runner(&chain)
	{
		if (path)
			chain.MetaData()->AddString("path", path);
	}
	BMailChain chain;
	BMailChainRunner runner;
};

inline BMessage Headers(std::initializer_list<std::pair<const char*, const char*>> fields)
{
	BMessage headers;
	for (auto& [name, value] : fields)
		headers.AddString(name, value);
	return headers;
}

// Local time is UTC unless a test says otherwise, so that time stamps read
// the same everywhere.
inline void SetTimeZone(const char* zone)
{
	setenv("TZ", zone, 1);
	tzset();
}

// Runs under the server's signature in this process. Notices sent to the
// signature queue up until Collect() runs the application over them.
class NoticeReceiver : public BApplication {
public:
	NoticeReceiver() : BApplication(Bellwether::kSignature) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == Bellwether::kNotificationMessage)
			fNotices.push_back(*message);
		else
			BApplication::MessageReceived(message);
	}

	// Everything sent so far, in order.
	std::vector<BMessage> Collect()
	{
		PostMessage(B_QUIT_REQUESTED);
		Run();
		return fNotices;
	}

private:
	std::vector<BMessage> fNotices;
};

// The names of a message's fields, in the order they were added.
inline std::vector<std::string> FieldNames(const BMessage& message)
{
	std::vector<std::string> names;
	const char* name = nullptr;
	type_code type;
	int32 count;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++)
		names.push_back(name);
	return names;
}

} // namespace mailtest
