# What `cmake --install` puts where, and the Debian package that CPack makes of it
# (`cpack -G DEB` in a build folder; scripts/check-package builds it in build-package/
# without the tests and checks it).
#
#   /usr/bin/stocktake                                   the program
#   /usr/libexec/stocktake/stocktake-desktop             its start from the desktop menu
#   /usr/share/applications/stocktake.desktop            the menu entry
#   /usr/share/icons/hicolor/scalable/apps/stocktake.svg its icon
#   /usr/share/man/man1/stocktake.1.gz                   the manual page
#   /usr/share/stocktake/                                the demo installer, the scanner
#                                                        simulator and the POS schema they use
#   /usr/share/doc/stocktake/                            README.md, copyright, changelog.gz

# The package's files live under /usr, and the desktop entry names the wrapper by its full path:
# an install without a prefix of its own goes there too.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)

set(STOCKTAKE_PACKAGE_NAME stocktake)
set(packaging_output ${CMAKE_BINARY_DIR}/packaging)
set(stocktake_data_dir ${CMAKE_INSTALL_DATADIR}/${STOCKTAKE_PACKAGE_NAME})
set(stocktake_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${STOCKTAKE_PACKAGE_NAME})
set(stocktake_libexec_dir ${CMAKE_INSTALL_LIBEXECDIR}/${STOCKTAKE_PACKAGE_NAME})

install(TARGETS stocktake-app RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Linked as Debian links its programs: relocations resolved at start, then made read-only.
target_link_options(stocktake-app PRIVATE -Wl,-z,relro -Wl,-z,now)
# Stripping, as the package does, also drops the compilers' notes, as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:stocktake-app>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

install(PROGRAMS packaging/stocktake-desktop DESTINATION ${stocktake_libexec_dir})
set(STOCKTAKE_DESKTOP_COMMAND
    ${CMAKE_INSTALL_FULL_LIBEXECDIR}/${STOCKTAKE_PACKAGE_NAME}/stocktake-desktop)
configure_file(packaging/stocktake.desktop.in ${packaging_output}/stocktake.desktop @ONLY)
install(FILES ${packaging_output}/stocktake.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/stocktake.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

install(PROGRAMS scripts/create-demo-pos scripts/scanner-simulator DESTINATION ${stocktake_data_dir})
install(FILES scripts/pos-schema.sql DESTINATION ${stocktake_data_dir})

# The manual page and the changelog go in compressed as Debian has them: gzip -9, without the
# name and time of the source file, as lintian asks.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(stocktake_gzipped source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${GZIP_PROGRAM} ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()
stocktake_gzipped(${PROJECT_SOURCE_DIR}/docs/stocktake.1 ${packaging_output}/stocktake.1.gz)
stocktake_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog ${packaging_output}/changelog.gz)
add_custom_target(stocktake-packaging-files ALL
  DEPENDS ${packaging_output}/stocktake.1.gz ${packaging_output}/changelog.gz)
install(FILES ${packaging_output}/stocktake.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# A version without a Debian revision makes a native package, whose Debian changelog is
# changelog.gz.
install(FILES README.md packaging/copyright ${packaging_output}/changelog.gz
        DESTINATION ${stocktake_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${STOCKTAKE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Stock-take tool team")
set(CPACK_PACKAGE_CONTACT "Stock-take tool team <stocktake@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "stock-take tool for Osterlane and Velmora point-of-sale stores")
# Lines of at most 79 characters; an empty line parts two paragraphs.
set(CPACK_PACKAGE_DESCRIPTION [=[
Counts a store's stock bay by bay with a batch barcode scanner. The tool
takes the scanner's lines from a serial port or from a scan file, checks each
line against the point-of-sale product's Firebird database (the item exists,
its size is allowed in its department, its bay has not been counted before),
lets the operator correct the lines that failed, uploads the good lines into
the stock-take table in one transaction and prints a report per bay on the
receipt printer.

It reads the point-of-sale product's own settings (pos.ini and its registry
keys) from a folder laid out like a Wine prefix, and opens the database with
Firebird's embedded engine or through a Firebird server. A demo installer and
a scanner simulator come with it, in /usr/share/stocktake.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME ${STOCKTAKE_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Qt 6 and the Firebird client (libfbclient2) come from the program's own links. Beside them:
# the embedded engine that opens a database file (never firebird3.0-server, which starts a
# system server), the designed font Tahoma, isql-fb for the demo installer and socat for the
# scanner simulator.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "firebird3.0-server-core, firebird3.0-utils, fonts-wine, socat")

include(CPack)
