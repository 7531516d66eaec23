# What `cmake --install` and the Debian package hold beside the binaries, and
# the package itself (CPack's DEB generator, `make deb`).
#
# Man pages and the changelog are installed gzip -9n compressed, as Debian
# wants them; the package is built from the same install rules, so the two
# always hold the same files.

set(PELLITH_MAN_PAGES
    ${CMAKE_SOURCE_DIR}/docs/pellith.1
    ${CMAKE_SOURCE_DIR}/docs/pellith-run.1
    ${CMAKE_SOURCE_DIR}/docs/pellith-check.1
    ${CMAKE_SOURCE_DIR}/docs/pellith-trace.1
    ${CMAKE_SOURCE_DIR}/docs/pellith-lsp.1
)
set(PELLITH_MAINTAINER "The pellith developers <pellith@example.org>"
    CACHE STRING "The package's maintainer, as Name <address>")

find_program(PELLITH_GZIP gzip REQUIRED)

# pellith_gzip(SOURCE OUTPUT): OUTPUT is SOURCE compressed, with no name and
# no time stamp inside, so that the same source gives the same bytes.
function(pellith_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "${PELLITH_GZIP} -9nc \"$1\" > \"$2\"" sh ${source} ${output}
        DEPENDS ${source}
        VERBATIM)
endfunction()

set(compressed)
foreach(page ${PELLITH_MAN_PAGES})
    get_filename_component(name ${page} NAME)
    pellith_gzip(${page} ${CMAKE_BINARY_DIR}/man/${name}.gz)
    list(APPEND compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
    install(FILES ${CMAKE_BINARY_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
pellith_gzip(${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_target(pellith_compressed_docs ALL DEPENDS ${compressed} ${CMAKE_BINARY_DIR}/changelog.gz)

install(FILES
    ${CMAKE_SOURCE_DIR}/docs/language.md
    ${CMAKE_CURRENT_LIST_DIR}/copyright
    ${CMAKE_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
    FILES_MATCHING PATTERN "*.pel" PATTERN "*.in")

# The editors' files. Vim's add-on, where Debian's Vim finds add-ons:
# /usr/share/vim/addons with its entry in /usr/share/vim/registry, for
# vim-addon-manager (`vim-addons install pellith`). The same files in
# /usr/share/pellith/vim, a runtime folder of pellith's alone, which the
# Neovim snippet beside it adds to Neovim's runtimepath. The VS Code
# extension, when the build was given one (make editors builds it).
foreach(root vim/addons pellith/vim)
    install(FILES ${CMAKE_SOURCE_DIR}/editors/vim/ftdetect/pellith.vim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${root}/ftdetect)
    install(FILES ${CMAKE_SOURCE_DIR}/editors/vim/syntax/pellith.vim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${root}/syntax)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/editors/vim/pellith.yaml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/registry)
install(FILES ${CMAKE_SOURCE_DIR}/editors/nvim/pellith.lua
    DESTINATION ${CMAKE_INSTALL_DATADIR}/pellith)
set(PELLITH_VSIX "" CACHE FILEPATH "The VS Code extension to install (make editors builds it)")
if(PELLITH_VSIX)
    install(FILES ${PELLITH_VSIX} DESTINATION ${CMAKE_INSTALL_DATADIR}/pellith)
endif()

# The package. Its file name is the one `make deb` and the package test expect.
execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE PELLITH_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT PELLITH_DEB_ARCH)
    set(PELLITH_DEB_ARCH amd64)
endif()
set(PELLITH_DEB_FILE pellith_${PROJECT_VERSION}_${PELLITH_DEB_ARCH}.deb)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellith)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The pellith developers")
set(CPACK_PACKAGE_CONTACT ${PELLITH_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interpreter for the Pellith single-byte stack language")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME ${PELLITH_DEB_FILE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PELLITH_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PELLITH_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Vim add-on is enabled through vim-addon-manager.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "vim-addon-manager")
include(CPack)
