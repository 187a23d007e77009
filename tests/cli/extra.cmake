# The game's command line, driven through the real executable: bad options, bad recordings and
# outputs that cannot be written.
if(TARGET rotorstrike)
  add_executable(cli_tests "${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp")
  target_link_libraries(cli_tests PRIVATE GTest::gtest GTest::gtest_main)
  add_dependencies(cli_tests rotorstrike)
  target_compile_definitions(cli_tests PRIVATE RS_GAME="$<TARGET_FILE:rotorstrike>"
                                               RS_TEST_BIN_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(cli_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900 ENVIRONMENT SDL_AUDIODRIVER=dummy)
endif()
