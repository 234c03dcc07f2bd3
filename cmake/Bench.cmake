# Benchmarks: built only on demand (bench/run builds and runs them); they are not tests.
add_executable(kelvaro_bench EXCLUDE_FROM_ALL bench/bench_window.cpp)
target_link_libraries(kelvaro_bench PRIVATE kelvaro_test_support GTest::gtest_main Threads::Threads)
add_executable(minimal_fox EXCLUDE_FROM_ALL bench/minimal_fox.cpp)
target_link_libraries(minimal_fox PRIVATE PkgConfig::FOX)
add_executable(kelvaro_bench_cli EXCLUDE_FROM_ALL bench/bench_cli.cpp)
target_link_libraries(kelvaro_bench_cli PRIVATE kelvaro_test_support)
add_dependencies(kelvaro_bench_cli kelvaro-cli kelvaro-sim)
