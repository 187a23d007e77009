# A short fuzzing run of the preferences reader in CI, where clang and its fuzzer runtime are
# already installed (scripts/fuzz installs them on a developer's machine).
find_program(RS_CLANGXX clang++)
file(GLOB RS_FUZZER_RT /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a)
if(RS_CLANGXX AND RS_FUZZER_RT)
  add_test(NAME prefs_fuzz_short COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz 20)
  set_tests_properties(prefs_fuzz_short PROPERTIES ENVIRONMENT "RS_FUZZ_NO_INSTALL=1;RS_FUZZ_OUT=${CMAKE_BINARY_DIR}/fuzz" TIMEOUT 300)
endif()
