# The in-process server tests: a real InfoApp and InfoWindow on the headless
# display, driven with messages, the manual clock, the settings file and the
# window's pixels.
pkg_check_modules(BELLWETHER_TEST_CAIRO REQUIRED IMPORTED_TARGET cairo)
kit_test(server_tests
  SOURCES ServerHarness.cpp AppTest.cpp WindowTest.cpp TimeoutTest.cpp SettingsTest.cpp
    StackingTest.cpp ViewTest.cpp DrawingTest.cpp GoldenTest.cpp
    PresentedFrameTest.cpp NoticeTextTest.cpp
  LIBS bellwether_server PkgConfig::BELLWETHER_TEST_CAIRO)
target_compile_definitions(server_tests PRIVATE
  BELLWETHER_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
