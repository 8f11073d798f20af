// Feeds outside bytes to BPropertyInfo::Unflatten, as a suites reply from
// another process would; an accepted table must be usable and flatten again.
#include <PropertyInfo.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BPropertyInfo info;
	if (info.Unflatten(B_PROPERTY_INFO_TYPE, data, ssize_t(size)) != B_OK)
		return 0;
	BMessage request(B_GET_PROPERTY);
	for (int32 i = 0; i < info.CountProperties(); i++)
		info.FindMatch(&request, 0, NULL, B_DIRECT_SPECIFIER, info.Properties()[i].name);
	std::string bytes(size_t(info.FlattenedSize()), '\0');
	if (info.Flatten(bytes.data(), ssize_t(bytes.size())) != B_OK)
		abort();
	BPropertyInfo copy;
	if (copy.Unflatten(B_PROPERTY_INFO_TYPE, bytes.data(), ssize_t(bytes.size())) != B_OK ||
	    copy.CountProperties() != info.CountProperties())
		abort();
	return 0;
}
