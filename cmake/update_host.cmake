# UPDATE_HOST must be a host name or IPv4 address with an optional ":port"
# (1-65535): the updater puts it between "http://" and "/soft/vrnt.zip" as it
# stands, so anything else (a scheme, a path, a port out of range) builds an
# updater that can never fetch its update.
#
# Included by the top CMakeLists.txt, which checks the cache value. Also runs
# as a script, for a quick look at one value:
#   cmake -DUPDATE_HOST=VALUE -P cmake/update_host.cmake

# vrnt_update_host_problem(VALUE OUT): what is wrong with VALUE, or "" when it
# is usable.
function(vrnt_update_host_problem value out)
  set(problem "")
  set(host "${value}")
  if(value MATCHES "://")
    set(problem "give the host alone, without a scheme such as http://")
  elseif(value MATCHES "[/\\?#@]")
    set(problem "give the host alone, without a path, query or user")
  elseif(value MATCHES "^([^:]*):(.*)$")
    set(host "${CMAKE_MATCH_1}")
    set(port "${CMAKE_MATCH_2}")
    string(LENGTH "${port}" port_digits)
    if(NOT port MATCHES "^[0-9]+$")
      set(problem "the port \"${port}\" is not a number")
    elseif(port_digits GREATER 5 OR port LESS 1 OR port GREATER 65535)
      set(problem "the port ${port} is not in 1-65535")
    endif()
  endif()
  if(NOT problem)
    string(LENGTH "${host}" host_length)
    if(host_length EQUAL 0)
      set(problem "the host name is empty")
    elseif(host_length GREATER 253)
      set(problem "the host name is longer than 253 characters")
    elseif(NOT host MATCHES "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$")
      set(problem "\"${host}\" is not a host name (labels of letters, digits and inner hyphens, joined by dots)")
    else()
      string(REPLACE "." ";" labels "${host}")
      foreach(label IN LISTS labels)
        string(LENGTH "${label}" label_length)
        if(label_length GREATER 63)
          set(problem "the host name's part \"${label}\" is longer than 63 characters")
        endif()
      endforeach()
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# vrnt_check_update_host(VALUE): stops the configure with a clear message
# unless VALUE is usable.
function(vrnt_check_update_host value)
  vrnt_update_host_problem("${value}" problem)
  if(problem)
    message(FATAL_ERROR
      "UPDATE_HOST \"${value}\" is not a host name with an optional \":port\" (1-65535), "
      "such as update.example.com or 127.0.0.1:18080: ${problem}.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vrnt_check_update_host("${UPDATE_HOST}")
endif()
