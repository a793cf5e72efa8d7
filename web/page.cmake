# Puts the page together as one file that needs nothing else: index.html with the style,
# the script's parts in order, less the lines that are only comments, which the sources
# keep for their maintainers, and the WebAssembly module (as hexadecimal) written into it.
# It writes that file and nothing else. Run by the build:
# cmake -DSOURCE=web -DMODULE=stepwave.wasm -DVERSION=1.0.0 -DOUTPUT=page/NAME.html -P page.cmake
file(READ ${SOURCE}/style.css stepwave_style)
set(stepwave_script "")
foreach(part IN ITEMS format player view page)
    file(READ ${SOURCE}/${part}.mjs text)
    string(REGEX REPLACE "\n *//[^\n]*" "" text "\n${text}")
    string(APPEND stepwave_script "${text}")
endforeach()
file(READ ${MODULE} stepwave_module HEX)
set(stepwave_version ${VERSION})
configure_file(${SOURCE}/index.html ${OUTPUT} @ONLY)
