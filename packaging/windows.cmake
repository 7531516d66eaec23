# The Windows build's zip, pellith-VERSION-windows-x86_64.zip in the build
# folder (make windows): the four programs, the licence, the language guide
# and the examples, under one folder of the same name.
find_program(PELLITH_ZIP zip REQUIRED)
set(PELLITH_WINDOWS_ZIP_NAME pellith-${PROJECT_VERSION}-windows-x86_64)
set(stage ${CMAKE_BINARY_DIR}/zip/${PELLITH_WINDOWS_ZIP_NAME})
set(zip ${CMAKE_BINARY_DIR}/${PELLITH_WINDOWS_ZIP_NAME}.zip)
file(GLOB examples ${CMAKE_SOURCE_DIR}/examples/*.pel ${CMAKE_SOURCE_DIR}/examples/*.in)
add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/examples
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:pellith> $<TARGET_FILE:pellith-run>
            $<TARGET_FILE:pellith-check> $<TARGET_FILE:pellith-trace> ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/language.md ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${examples} ${stage}/examples
    # Fixed times and no extra fields, so that the same tree gives the same zip.
    COMMAND ${CMAKE_COMMAND} -E touch_nocreate ${stage}
    COMMAND sh -c "cd zip && find . -exec touch -h -d 2000-01-01T00:00:00Z {} + && \
        find ${PELLITH_WINDOWS_ZIP_NAME} | LC_ALL=C sort | ${PELLITH_ZIP} -X -q -D ${zip} -@"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS pellith pellith-run pellith-check pellith-trace ${CMAKE_SOURCE_DIR}/LICENSE
            ${CMAKE_SOURCE_DIR}/docs/language.md ${examples}
    COMMENT "The Windows zip ${PELLITH_WINDOWS_ZIP_NAME}.zip"
    VERBATIM)
add_custom_target(pellith_windows_zip ALL DEPENDS ${zip})
