// Namespaces every entry-point file of this assembly uses.
global using System;
global using System.Runtime.InteropServices;
