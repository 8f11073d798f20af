// The SPBellwether program. Its entry point, `main`, is the plug-in's own
// (BellwetherUI.cpp), found in SPBellwether.so, which this program links.
