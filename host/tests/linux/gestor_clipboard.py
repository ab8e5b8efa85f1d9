"""A clipboard manager for the desktop tests that does only what the freedesktop protocol asks:
it owns CLIPBOARD_MANAGER and, when a program that is ending converts that selection to
SAVE_TARGETS, reads every target of the CLIPBOARD from it and offers them itself from then on.
Unlike a history manager it never copies a clipboard on its own, so a copy outlives its program
only if the program hands it over. (Plain Xlib: GTK answers SAVE_TARGETS itself.)

  gestor_clipboard.py    prints "pronto" once it owns CLIPBOARD_MANAGER
"""

from Xlib import X, Xatom, display
from Xlib.protocol import event

ecra = display.Display()
janela = ecra.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                          event_mask=X.PropertyChangeMask)
atomo = ecra.intern_atom
GESTOR, GUARDAR, CLIPBOARD = atomo("CLIPBOARD_MANAGER"), atomo("SAVE_TARGETS"), atomo("CLIPBOARD")
ALVOS, PROPRIEDADE = atomo("TARGETS"), atomo("RAVOQT_GESTOR")
PROPRIOS = {ALVOS, atomo("TIMESTAMP"), atomo("MULTIPLE"), GUARDAR}
guardados = {}  # target -> (type, format, data)


def converter(alvo):
    """One target of the CLIPBOARD, read into our property: (type, format, value) or None."""
    janela.convert_selection(CLIPBOARD, alvo, PROPRIEDADE, X.CurrentTime)
    while True:
        e = ecra.next_event()
        if e.type == X.SelectionNotify and e.requestor == janela:
            if e.property == X.NONE:
                return None
            p = janela.get_full_property(PROPRIEDADE, X.AnyPropertyType, sizehint=1 << 24)
            janela.delete_property(PROPRIEDADE)
            return None if p is None else (p.property_type, p.format, p.value)


def responder(pedido, propriedade):
    ecra.send_event(pedido.requestor, event.SelectionNotify(
        time=pedido.time, requestor=pedido.requestor, selection=pedido.selection,
        target=pedido.target, property=propriedade))
    ecra.flush()


def guardar(pedido):
    lista = converter(ALVOS)
    guardados.clear()
    for alvo in (lista[2] if lista else []):
        if alvo not in PROPRIOS and (lido := converter(alvo)) is not None:
            guardados[alvo] = lido
    janela.set_selection_owner(CLIPBOARD, X.CurrentTime)
    responder(pedido, pedido.property)


def servir(pedido):
    destino = pedido.requestor
    propriedade = pedido.property or pedido.target
    if pedido.target == ALVOS:
        destino.change_property(propriedade, Xatom.ATOM, 32, [ALVOS, *guardados])
    elif pedido.target in guardados:
        tipo, formato, valor = guardados[pedido.target]
        destino.change_property(propriedade, tipo, formato, valor)
    else:
        propriedade = X.NONE
    responder(pedido, propriedade)


janela.set_selection_owner(GESTOR, X.CurrentTime)
ecra.flush()
if ecra.get_selection_owner(GESTOR) == janela:
    print("pronto", flush=True)
    while True:
        e = ecra.next_event()
        if e.type == X.SelectionRequest and e.selection == GESTOR and e.target == GUARDAR:
            guardar(e)
        elif e.type == X.SelectionRequest and e.selection == CLIPBOARD:
            servir(e)
        elif e.type == X.SelectionRequest:
            responder(e, X.NONE)
