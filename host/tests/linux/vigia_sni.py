"""A minimal StatusNotifierWatcher on the session bus, standing in for a desktop's tray host.

  vigia_sni.py servir FICHEIRO   owns org.kde.StatusNotifierWatcher, says a host is present, and
                                 appends "<bus name> <object path>" to FICHEIRO for every item
                                 that registers. Runs until killed.

The functions below read a registered item and its dbusmenu; the tests import them.
"""

import sys

import dbus
import dbus.service

NOME = "org.kde.StatusNotifierWatcher"
INTERFACE = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


class Vigia(dbus.service.Object):
    def __init__(self, barramento, ficheiro):
        super().__init__(barramento, "/StatusNotifierWatcher")
        self.ficheiro = ficheiro
        self.itens = []

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="", sender_keyword="remetente")
    def RegisterStatusNotifierItem(self, servico, remetente=None):
        # An item names either its object path (on the caller's bus name) or a bus name.
        if servico.startswith("/"):
            nome, caminho = remetente, servico
        else:
            nome, caminho = servico, "/StatusNotifierItem"
        self.itens.append(f"{nome}{caminho}")
        with open(self.ficheiro, "a", encoding="utf-8") as saida:
            saida.write(f"{nome} {caminho}\n")
        self.StatusNotifierItemRegistered(f"{nome}{caminho}")

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, _servico):
        pass

    @dbus.service.signal(INTERFACE, signature="s")
    def StatusNotifierItemRegistered(self, _servico):
        pass

    @dbus.service.signal(INTERFACE, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def _propriedades(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.itens, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, _interface, nome):
        return self._propriedades()[nome]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, _interface):
        return self._propriedades()


def servir(ficheiro):
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    barramento = dbus.SessionBus()
    nome = dbus.service.BusName(NOME, barramento)
    vigia = Vigia(barramento, ficheiro)
    vigia.StatusNotifierHostRegistered()
    print("pronto", flush=True)
    GLib.MainLoop().run()
    del nome


def ler_item(nome, caminho):
    """The item's title and id, and its menu entries as (label, enabled, dbusmenu id)."""
    barramento = dbus.SessionBus()
    item = barramento.get_object(nome, caminho)
    propriedades = dbus.Interface(item, dbus.PROPERTIES_IFACE)
    titulo = str(propriedades.Get(ITEM, "Title"))
    ident = str(propriedades.Get(ITEM, "Id"))
    caminho_menu = str(propriedades.Get(ITEM, "Menu"))
    menu = dbus.Interface(barramento.get_object(nome, caminho_menu), MENU)
    _revisao, (_raiz, _props, filhos) = menu.GetLayout(0, -1, ["label", "enabled", "visible", "type"])
    entradas = []
    for filho in filhos:
        numero, props, _netos = filho
        if str(props.get("type", "standard")) == "separator":
            entradas.append(("---", False, int(numero)))
            continue
        if not bool(props.get("visible", True)):
            continue
        entradas.append((str(props.get("label", "")), bool(props.get("enabled", True)), int(numero)))
    return {"titulo": titulo, "id": ident, "menu": caminho_menu, "entradas": entradas}


def clique_secundario(nome, caminho):
    """The click a tray host passes on to the item (a middle click on most hosts)."""
    item = dbus.Interface(dbus.SessionBus().get_object(nome, caminho), ITEM)
    item.SecondaryActivate(dbus.Int32(0), dbus.Int32(0))


def escolher(nome, caminho_menu, numero):
    """Chooses a menu entry as a tray host does when it is clicked."""
    menu = dbus.Interface(dbus.SessionBus().get_object(nome, caminho_menu), MENU)
    menu.Event(dbus.Int32(numero), "clicked", dbus.String("", variant_level=1), dbus.UInt32(0))


if __name__ == "__main__" and len(sys.argv) == 3 and sys.argv[1] == "servir":
    servir(sys.argv[2])
