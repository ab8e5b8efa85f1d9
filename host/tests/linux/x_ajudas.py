"""Small X clients the desktop tests play against, on a connection of their own (ctypes, libX11).

  agarrar      grabs Super+Z on the root window (the four lock variants), prints "preso" once it
               holds it (or "recusado" when it cannot), and lets go when its standard input closes.
  dono-mudo    takes the CLIPBOARD and never answers a request for it, prints "dono", prints
               "pedido" when the first request for it arrives, and stays until its standard
               input closes.
  dono-incr    takes the CLIPBOARD, offers UTF8_STRING and answers every request for it with an
               incremental (INCR) transfer that never ends: a 256 KiB chunk each time the
               requestor takes the last one. Prints "dono", then, when its standard input closes,
               the bytes it sent in all.
"""

import ctypes
import select
import sys

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                       ctypes.c_int, ctypes.c_int, ctypes.c_int]
x.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                  ctypes.c_ulong]
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
SELECTION_REQUEST = 30

ERRO = []
TratadorErro = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


@TratadorErro
def ao_erro(_ligacao, _evento):
    ERRO.append(True)
    return 0


x.XSetErrorHandler(ao_erro)

XK_z = 0x7A
MOD4 = 1 << 6
LOCK = 1 << 1
MOD2 = 1 << 4  # NumLock under the usual keyboard map


def esperar_fim_da_entrada():
    while True:
        prontos, _, _ = select.select([sys.stdin], [], [], 1.0)
        if prontos and not sys.stdin.readline():
            return


def agarrar(ligacao):
    raiz = x.XDefaultRootWindow(ligacao)
    tecla = x.XKeysymToKeycode(ligacao, XK_z)
    variantes = [0, LOCK, MOD2, LOCK | MOD2]
    for v in variantes:
        x.XGrabKey(ligacao, tecla, MOD4 | v, raiz, 0, 1, 1)
    x.XSync(ligacao, 0)
    print("recusado" if ERRO else "preso", flush=True)
    esperar_fim_da_entrada()
    for v in variantes:
        x.XUngrabKey(ligacao, tecla, MOD4 | v, raiz)
    x.XSync(ligacao, 0)


def dono_mudo(ligacao):
    raiz = x.XDefaultRootWindow(ligacao)
    janela = x.XCreateSimpleWindow(ligacao, raiz, 0, 0, 1, 1, 0, 0, 0)
    clipboard = x.XInternAtom(ligacao, b"CLIPBOARD", 0)
    x.XSetSelectionOwner(ligacao, clipboard, janela, 0)
    x.XSync(ligacao, 0)
    # Requests are read but never answered.
    print("dono" if x.XGetSelectionOwner(ligacao, clipboard) == janela else "falhou", flush=True)
    fd = x.XConnectionNumber(ligacao)
    evento = (ctypes.c_long * 24)()
    pedido = False
    while True:
        prontos, _, _ = select.select([sys.stdin, fd], [], [], 1.0)
        if sys.stdin in prontos and not sys.stdin.readline():
            return
        while x.XPending(ligacao) > 0:
            x.XNextEvent(ligacao, evento)
            if ctypes.c_int.from_buffer(evento).value == SELECTION_REQUEST and not pedido:
                pedido = True
                print("pedido", flush=True)


class PedidoSelecao(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong),
                ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class AvisoSelecao(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong),
                ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class EventoPropriedade(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                              ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
PROPERTY_NOTIFY = 28
PROPERTY_DELETE = 1
PROPERTY_CHANGE_MASK = 1 << 22
XA_ATOM = 4
PEDACO = 256 * 1024


def dono_incr(ligacao):
    raiz = x.XDefaultRootWindow(ligacao)
    janela = x.XCreateSimpleWindow(ligacao, raiz, 0, 0, 1, 1, 0, 0, 0)
    atomo = lambda nome: x.XInternAtom(ligacao, nome, 0)
    clipboard, alvos, utf8, incr = (atomo(b"CLIPBOARD"), atomo(b"TARGETS"), atomo(b"UTF8_STRING"),
                                    atomo(b"INCR"))
    x.XSetSelectionOwner(ligacao, clipboard, janela, 0)
    x.XSync(ligacao, 0)
    print("dono" if x.XGetSelectionOwner(ligacao, clipboard) == janela else "falhou", flush=True)
    pedaco = (ctypes.c_char * PEDACO)(*([b"a"] * PEDACO))
    em_curso = {}  # requestor window -> its property, for the transfers under way
    enviados = 0
    fd = x.XConnectionNumber(ligacao)
    evento = (ctypes.c_long * 24)()
    while True:
        prontos, _, _ = select.select([sys.stdin, fd], [], [], 1.0)
        if sys.stdin in prontos and not sys.stdin.readline():
            print(enviados, flush=True)
            return
        while x.XPending(ligacao) > 0:
            x.XNextEvent(ligacao, evento)
            tipo = ctypes.c_int.from_buffer(evento).value
            if tipo == SELECTION_REQUEST:
                p = PedidoSelecao.from_buffer(evento)
                resposta = AvisoSelecao(type=31, send_event=1, display=ligacao,
                                        requestor=p.requestor, selection=p.selection,
                                        target=p.target, property=p.property, time=p.time)
                if p.target == alvos:
                    lista = (ctypes.c_ulong * 2)(alvos, utf8)
                    x.XChangeProperty(ligacao, p.requestor, p.property, XA_ATOM, 32, 0, lista, 2)
                elif p.target == utf8:
                    x.XSelectInput(ligacao, p.requestor, PROPERTY_CHANGE_MASK)
                    tamanho = (ctypes.c_ulong * 1)(1 << 30)
                    x.XChangeProperty(ligacao, p.requestor, p.property, incr, 32, 0, tamanho, 1)
                    em_curso[p.requestor] = p.property
                else:
                    resposta.property = 0
                x.XSendEvent(ligacao, p.requestor, 0, 0, ctypes.byref(resposta))
                x.XFlush(ligacao)
            elif tipo == PROPERTY_NOTIFY:
                e = EventoPropriedade.from_buffer(evento)
                if e.state == PROPERTY_DELETE and em_curso.get(e.window) == e.atom:
                    x.XChangeProperty(ligacao, e.window, e.atom, utf8, 8, 0, pedaco, PEDACO)
                    enviados += PEDACO
                    x.XFlush(ligacao)


def main():
    ligacao = x.XOpenDisplay(None)
    if not ligacao:
        sys.exit("sem ecrã")
    {"agarrar": agarrar, "dono-mudo": dono_mudo, "dono-incr": dono_incr}[sys.argv[1]](ligacao)
    x.XCloseDisplay(ligacao)


if __name__ == "__main__":
    main()
