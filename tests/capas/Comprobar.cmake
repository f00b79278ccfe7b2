# Builds one probe of the layers and compares the outcome with what is expected of it:
#   cmake -DARBOL=<build tree> -DOBJETIVO=<target> -DESPERADO=compila|rechaza -P Comprobar.cmake
# A probe that must be refused must fail for the header it cannot see, not for anything else.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${ARBOL} --target ${OBJETIVO}
                RESULT_VARIABLE resultado OUTPUT_VARIABLE salida ERROR_VARIABLE salida)
if(ESPERADO STREQUAL "compila")
  if(NOT resultado EQUAL 0)
    message(FATAL_ERROR "${OBJETIVO} should compile:\n${salida}")
  endif()
elseif(resultado EQUAL 0)
  message(FATAL_ERROR "${OBJETIVO} compiled: a header of a higher layer was reachable")
elseif(NOT salida MATCHES "No such file or directory|file not found|Cannot open include file")
  message(FATAL_ERROR "${OBJETIVO} failed, but not for a missing header:\n${salida}")
endif()
