# The container image, built from this tree's install rules into a container store of the tests'
# own (image-tests/ here) and run with podman against the test servers over the host's loopback.
# Status 77: podman or the servers are missing outside CI; under CI=true the cases fail instead.
set(image_test ${CMAKE_SOURCE_DIR}/tests/image/image_test.sh)
add_test(NAME image.build COMMAND ${image_test} ${CMAKE_BINARY_DIR} build)
add_test(NAME image.clean COMMAND ${image_test} ${CMAKE_BINARY_DIR} clean)
set_tests_properties(image.build PROPERTIES FIXTURES_SETUP image LABELS image TIMEOUT 300 SKIP_RETURN_CODE 77)
set_tests_properties(image.clean PROPERTIES FIXTURES_CLEANUP image LABELS image TIMEOUT 120)
foreach(case contents reproducible postgres mysql sqlite-volume usage os-user verify-full stop)
  add_test(NAME image.${case} COMMAND ${image_test} ${CMAKE_BINARY_DIR} ${case})
  set_tests_properties(image.${case} PROPERTIES
    FIXTURES_REQUIRED image LABELS image TIMEOUT 180 SKIP_RETURN_CODE 77)
endforeach()

# The Kubernetes manifests parse and run the image above, locked down (no cluster is needed).
add_test(NAME deploy.manifests COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/deploy/manifests_test.py
  ${CMAKE_SOURCE_DIR}/deploy/kubernetes ${PROJECT_NAME}:${PROJECT_VERSION})
set_tests_properties(deploy.manifests PROPERTIES LABELS unit SKIP_RETURN_CODE 77)
