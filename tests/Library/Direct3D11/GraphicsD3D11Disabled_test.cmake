# Wine's "disabled" override makes LoadLibrary of d3d11.dll fail.
set(test_environment "WINEDLLOVERRIDES=d3d11=d\\;mscoree,mshtml=")
