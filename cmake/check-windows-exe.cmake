# Checks a built Windows executable (run after linking it):
#   cmake -DEXE=... -DOBJDUMP=... [-DGUI=ON] [-DRESOURCES=ON] -P check-windows-exe.cmake
# - it imports only DLLs that every Windows has (everything else is linked in);
# - GUI=ON: it runs in the Windows subsystem (no console window of its own);
# - RESOURCES=ON: it carries the icon, the manifest and the version record.
cmake_minimum_required(VERSION 3.20)
set(allowed ADVAPI32.dll bcrypt.dll COMCTL32.dll CRYPT32.dll GDI32.dll KERNEL32.dll msvcrt.dll MSWSOCK.dll ole32.dll
    SHELL32.dll USER32.dll WS2_32.dll)
string(TOLOWER "${allowed}" allowed)

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE}: objdump failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${dump}")
set(bad "")
foreach(line IN LISTS names)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" low)
  if(NOT low IN_LIST allowed)
    list(APPEND bad ${dll})
  endif()
endforeach()
if(NOT names)
  message(FATAL_ERROR "${EXE}: objdump listed no imported DLL")
endif()
if(bad)
  message(FATAL_ERROR "${EXE} imports DLLs that Windows does not have: ${bad}")
endif()

if(GUI AND NOT dump MATCHES "Subsystem[ \t]+0+2[ \t]")
  message(FATAL_ERROR "${EXE} is not a program of the Windows GUI subsystem")
endif()

if(RESOURCES)
  file(READ ${EXE} hex HEX)
  # Texts as the resources hold them: the version description in UTF-16LE,
  # the manifest in UTF-8.
  foreach(probe "4204300445043e04330440043004"  # "тахогра" in UTF-16LE
                "3c6c6f6e67506174684177617265"  # "<longPathAware"
                "5065724d6f6e69746f725632")     # "PerMonitorV2"
    string(FIND "${hex}" "${probe}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${EXE} lacks a resource (no ${probe})")
    endif()
  endforeach()
  if(NOT dump MATCHES "Resource Directory")
    message(FATAL_ERROR "${EXE} has no resource directory")
  endif()
endif()
