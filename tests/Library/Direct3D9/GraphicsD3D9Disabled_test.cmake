# Wine's "disabled" override makes LoadLibrary of d3d9.dll fail.
set(test_environment "WINEDLLOVERRIDES=d3d9=d\\;mscoree,mshtml=")
