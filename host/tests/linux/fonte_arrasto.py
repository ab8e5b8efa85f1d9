"""A drag source for the desktop tests, as a file manager offers its files: a window at the top
left of the screen whose button drags the file given as "text/uri-list".

  fonte_arrasto.py PATH    prints "pronto" once shown, "dado" each time the drop takes the data
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uri = GLib.filename_to_uri(sys.argv[1], None)
janela = Gtk.Window(title="fonte de arrasto")
janela.set_default_size(200, 200)
janela.move(0, 0)
botao = Gtk.Button(label="arrastar")
janela.add(botao)
botao.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                      [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)


def dar(_widget, _contexto, dados, _info, _tempo):
    dados.set_uris([uri])
    print("dado", flush=True)


botao.connect("drag-data-get", dar)
janela.connect("destroy", Gtk.main_quit)
janela.show_all()
print("pronto", flush=True)
Gtk.main()
