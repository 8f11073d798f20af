// A tiny add-on for ImageTest: one exported function and one exported value.
extern "C" {
__attribute__((visibility("default"))) int test_add_on_value = 42;
__attribute__((visibility("default"))) int test_add_on_twice(int value)
{
	return 2 * value;
}
}
