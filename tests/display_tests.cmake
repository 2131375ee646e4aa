# Run by CTest after the tests are discovered: the tests that start a virtual
# X display of their own take turns. Servers started and ended side by side
# sometimes leave a test's program with a display that no longer answers.
foreach(test IN LISTS zenoflux_tests_TESTS)
  if(test MATCHES "^(HostWindow|CrtLookGpu)\\.")
    set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK virtual-display)
  endif()
endforeach()
