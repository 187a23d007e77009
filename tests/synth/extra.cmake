# The synth's command-line tool: renders every clip of the bank into WAV files to inspect them.
add_executable(rotorstrike-sounds "${CMAKE_SOURCE_DIR}/src/synth/tools/dump_sounds.cpp")
target_link_libraries(rotorstrike-sounds PRIVATE rs_synth)
target_compile_definitions(rotorstrike-sounds PRIVATE RS_ASSETS_DIR="${RS_ASSETS_DIR}")
