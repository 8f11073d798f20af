// Helpers of the storage tests.
#pragma once

#include <cstdlib>
#include <string>

#include "TestEnvironment.h"

namespace kit::test {

// A new, empty directory for one test, below the process's private root
// (several tests may run in one process).
inline std::string FreshDirectory()
{
	std::string pattern = kit::test::PrivateRoot() + "/t-XXXXXX";
	char* made = mkdtemp(pattern.data());
	return made ? std::string(made) : kit::test::PrivateRoot();
}

} // namespace kit::test
