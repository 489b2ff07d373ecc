"""What the ZIP's LEEME.txt promises, held against the durmar.exe beside it.

The systems that start durmar.exe follow from the file itself: its machine (a 64-bit program
starts on no 32-bit Windows, a 32-bit one on both kinds) and the functions it imports, each of
which some Windows was the first to have; the LEEME must name the oldest Windows that has them
all, the systems its manifest names, and no older one as starting it, and say which package a
64-bit Windows takes. Apart from that, it must name the remote PCs
of both families as ones it can shut down. And it must be a text every Notepad reads: UTF-8
with a byte-order mark, lines ended by CR LF.

    /usr/bin/python3 tests/e2e/leeme.py <LEEME.txt> <durmar.exe>
"""

import re
import sys
from pathlib import Path

import pefile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent))

from pe_recursos import SISTEMAS, Fallo, sistemas_del_manifiesto, texto_del_manifiesto  # noqa: E402

BOM = b"\xef\xbb\xbf"

# The first Windows to have each function durmar.exe imports (its NT version), as Microsoft's
# documentation gives it ("Minimum supported client"; Windows 2000 for the functions older than
# it, which the documentation no longer dates further back). A 64-bit program starts on nothing
# before NT 5.2, the first Windows for x64 (XP Professional x64 and Server 2003 x64), so no
# function makes it older than that (PISO); the functions only an x64 Windows has are listed
# under 5.2. A function not listed fails the check: look it up and add it.
PRIMER_WINDOWS = {
    (6, 0): {
        "kernel32.dll": "CreateWaitableTimerExW GetTickCount64",
        "shell32.dll": "SHGetKnownFolderPath",
    },
    (5, 2): {
        "kernel32.dll": "RtlLookupFunctionEntry RtlUnwindEx RtlVirtualUnwind __C_specific_handler",
        "msvcrt.dll": "___lc_codepage_func ___mb_cur_max_func __iob_func",
    },
    (5, 1): {
        "kernel32.dll": "AddVectoredExceptionHandler RemoveVectoredExceptionHandler "
                        "RtlCaptureContext",
    },
    (5, 0): {
        "kernel32.dll": """
            CloseHandle CreateDirectoryW CreateEventA CreateEventW CreateFileW CreateSemaphoreA
            CreateSemaphoreW CreateWaitableTimerW DeleteCriticalSection DeleteFileW
            DuplicateHandle EnterCriticalSection ExitProcess FileTimeToSystemTime
            FlushFileBuffers FreeLibrary GetCommandLineW GetConsoleMode
            GetConsoleScreenBufferInfo GetCurrentProcess GetCurrentProcessId GetCurrentThread
            GetCurrentThreadId GetFileAttributesW GetFileSizeEx GetFileType GetHandleInformation
            GetLastError GetModuleHandleA GetModuleHandleW GetNumberOfConsoleInputEvents
            GetProcAddress GetProcessAffinityMask GetProcessTimes GetStartupInfoA
            GetStartupInfoW GetStdHandle GetSystemTimeAdjustment GetSystemTimeAsFileTime
            GetThreadContext GetThreadPriority GetThreadTimes GetTickCount GetTimeZoneInformation
            InitializeCriticalSection IsDBCSLeadByteEx IsDebuggerPresent LeaveCriticalSection
            LoadLibraryA LoadLibraryW LockFileEx MoveFileExW MultiByteToWideChar OpenProcess
            OutputDebugStringA QueryPerformanceCounter QueryPerformanceFrequency RaiseException
            ReadConsoleInputW ReadConsoleOutputW ReadFile ReleaseSemaphore ResetEvent
            ResumeThread SetConsoleCtrlHandler SetConsoleCursorPosition SetConsoleMode
            SetConsoleScreenBufferSize SetEvent SetLastError SetProcessAffinityMask
            SetSystemTime SetThreadContext SetThreadPriority SetUnhandledExceptionFilter
            SetWaitableTimer Sleep SuspendThread TlsAlloc TlsFree TlsGetValue TlsSetValue
            TryEnterCriticalSection VirtualProtect VirtualQuery WaitForMultipleObjects
            WaitForSingleObject WideCharToMultiByte WriteConsoleOutputW WriteConsoleW
            WriteFile""",
        "msvcrt.dll": """
            __getmainargs __initenv __mb_cur_max __p__acmdln __p__commode __p__fmode
            __p__wcmdln __set_app_type __setusermatherr __wgetmainargs __winitenv _acmdln
            _amsg_exit _beginthreadex _cexit _close _commode _endthreadex _errno _fmode _initterm
            _iob _lock _onexit _read _setjmp _strdup _ultoa _unlock _wcmdln _wfopen _wgetenv
            _wsystem abort atoi calloc exit fclose ferror fflush fprintf fputc fputs fputwc fread
            free fwprintf fwrite getenv localeconv longjmp malloc memchr memcmp memcpy memmove
            memset printf puts realloc setlocale signal strchr strcmp strerror strlen strncmp
            vfprintf wcslen""",
        "ole32.dll": "CoTaskMemFree",
        "shell32.dll": "SHGetFolderPathW",
        "winmm.dll": "timeBeginPeriod timeEndPeriod",
    },
}
I386 = pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]
AMD64 = pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]
PISO = {I386: (5, 0), AMD64: (5, 2)}
# The name the LEEME gives each first Windows, and the older systems it must not promise.
NOMBRES = {(5, 0): "Windows 2000", (5, 2): "Windows XP de 64 bits", (6, 0): "Windows Vista",
           (6, 1): "Windows 7"}
ANTERIORES = {(5, 0): ["NT 4", "95", "98", "Me"], (5, 2): ["2000"],
              (6, 0): ["2000", "XP", "2003"], (6, 1): ["2000", "XP", "2003", "Vista"]}
FAMILIAS_REMOTAS = ["2000", "XP", "2003", "Vista"]


def primer_windows(pe):
    """The oldest Windows that has every function the program imports."""
    desde = {(dll, nombre): version for version, dlls in PRIMER_WINDOWS.items()
             for dll, nombres in dlls.items() for nombre in nombres.split()}
    if pe.FILE_HEADER.Machine not in PISO:
        raise Fallo(f"it is for machine {pe.FILE_HEADER.Machine:#x}, neither i386 nor x64")
    version = PISO[pe.FILE_HEADER.Machine]
    for entrada in pe.DIRECTORY_ENTRY_IMPORT:
        dll = entrada.dll.decode().lower()
        for funcion in entrada.imports:
            nombre = funcion.name.decode() if funcion.name else f"#{funcion.ordinal}"
            if (dll, nombre) not in desde:
                raise Fallo(f"it imports {dll}!{nombre}, which the check does not know: "
                            "add it with the first Windows that has it")
            version = max(version, desde[(dll, nombre)])
    return version


def secciones(texto):
    """Each heading (a line underlined with dashes) and the text under it."""
    lineas = texto.split("\n")
    encabezados = [i for i in range(len(lineas) - 1)
                   if lineas[i] and re.fullmatch(r"-+", lineas[i + 1])]
    partes = {}
    for n, i in enumerate(encabezados):
        fin = encabezados[n + 1] if n + 1 < len(encabezados) else len(lineas)
        partes[lineas[i]] = " ".join(lineas[i + 2:fin])
    return partes


def nombra(texto, nombre):
    """Whether a system's name stands in the text as a name of its own ("8" is not "8.1")."""
    return re.search(rf"(?<![\w.]){re.escape(nombre)}(?![\w]|\.\d)", texto) is not None


def comprobar(bytes_leeme, pe):
    if not bytes_leeme.startswith(BOM):
        raise Fallo("LEEME.txt has no UTF-8 byte-order mark")
    texto = bytes_leeme[len(BOM):].decode("utf-8")
    if re.search(r"(?<!\r)\n|\r(?!\n)", texto):
        raise Fallo("LEEME.txt has lines not ended by CR LF")
    partes = secciones(texto.replace("\r\n", "\n"))

    funciona = partes.get("En qué Windows funciona")
    if funciona is None or "No arranca" not in funciona:
        raise Fallo("LEEME.txt says nowhere on which Windows it starts and on which it does not")
    arranca, no_arranca = funciona.split("No arranca", 1)
    version = primer_windows(pe)
    debe = [NOMBRES[version]]
    for guid in sorted(sistemas_del_manifiesto(texto_del_manifiesto(pe))):
        if guid not in SISTEMAS:
            raise Fallo(f"the manifest names a system the check does not know: {guid}")
        debe += SISTEMAS[guid]
    debe.append("64 bits")
    if pe.FILE_HEADER.Machine == AMD64:
        if "32 bits" not in no_arranca:
            raise Fallo("LEEME.txt does not say that a 64-bit program does not start on 32 bits")
    else:
        debe.append("32 bits")
    # Which package a 64-bit Windows takes, and why: what a 32-bit program finds there.
    if "SysWOW64" not in no_arranca or "logoff.exe" not in no_arranca:
        raise Fallo("LEEME.txt does not say which package a 64-bit Windows takes, and why "
                    "(SysWOW64 in place of System32, with no logoff.exe)")
    for nombre in debe:
        if not nombra(arranca, nombre):
            raise Fallo(f"LEEME.txt does not name {nombre!r} among the systems that start it")
    for nombre in ANTERIORES[version]:
        if nombra(arranca, nombre):
            raise Fallo(f"LEEME.txt promises {nombre!r}, older than {NOMBRES[version]}")

    remotos = partes.get("Qué ordenadores puede apagar", "")
    for nombre in FAMILIAS_REMOTAS:
        if not nombra(remotos, nombre):
            raise Fallo(f"LEEME.txt does not name {nombre!r} among the remote PCs")
    return version


def main():
    leeme, exe = Path(sys.argv[1]), sys.argv[2]
    try:
        pe = pefile.PE(exe)
        version = comprobar(leeme.read_bytes(), pe)
    except Fallo as f:
        print(f"FALLO leeme: {f}")
        return 1
    print(f"ok   leeme: from {NOMBRES[version]} (what durmar.exe imports), the manifest's "
          "systems, both families remote, UTF-8 with a byte-order mark, CR LF")
    return 0


if __name__ == "__main__":
    sys.exit(main())
