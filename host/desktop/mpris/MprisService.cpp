// The desktop player's media player service on the session bus: the MPRIS 2 root and player
// interfaces, served by hand through a virtual object so that no meta-object compiler is needed
// (Qt describes the standard Properties interface itself).
// Properties are answered from the last snapshot the player sent; what the bus asks for is passed
// to the player's target, which only posts and returns.

#include <host/desktop/TMprisTarget.h>

#include <interface/Desktop.h>

#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

#include <mutex>
#include <unistd.h>

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.kestrune");
// Stands for having no current track. It is itself a valid object path, which mpris:trackid needs
// because that entry travels as an object path.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// This text only describes the service. A method named here is answered only if handleMessage has
// a branch for it, and a property only if root_properties or player_properties has the key, with a
// value of the type given here. Volume and Rate are the two marked readwrite, matching the two
// names that the Set branch in Properties accepts.
const char kInterfaces[] = R"(  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek">
      <arg name="Offset" type="x" direction="in"/>
    </method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri">
      <arg name="Uri" type="s" direction="in"/>
    </method>
    <signal name="Seeked">
      <arg name="Position" type="x"/>
    </signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
)";

// Track 7 becomes /org/kestrune/Player/Track/7, and a negative number the NoTrack path. Metadata
// hands these paths out and SetPosition compares against them, so both must go on using this one
// function.
QString track_path(long track) {
    return track < 0 ? kNoTrack : QStringLiteral("/org/kestrune/Player/Track/%1").arg(track);
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Fields the player does not know are left out of the map instead of being sent empty, so a client
// can tell a missing title from a blank one.
QVariantMap metadata(const TMprisState& state) {
    QVariantMap map;
    // Wrapped as QDBusObjectPath so that it goes over the bus as an object path; a plain QString
    // would arrive as a string.
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(track_path(state.track))));
    // Without a track the id is the only entry, whatever else the snapshot still holds.
    if (state.track < 0)
        return map;
    // Zero or less counts as an unknown length. The cast to qlonglong gives the signed 64-bit type
    // that the bus calls x.
    if (state.lengthMicros > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(state.lengthMicros));
    if (!state.title.empty())
        map.insert(QStringLiteral("xesam:title"), text(state.title));
    // The artist entry is a list of strings by definition, so the single name goes in as a list of
    // one.
    if (!state.artist.empty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{text(state.artist)});
    if (!state.album.empty())
        map.insert(QStringLiteral("xesam:album"), text(state.album));
    if (!state.artUrl.empty())
        map.insert(QStringLiteral("mpris:artUrl"), text(state.artUrl));
    return map;
}

// Nothing here depends on the snapshot, so it is read without the lock and Update has no need to
// compare it.
QVariantMap root_properties() {
    return {
        {QStringLiteral("CanQuit"), true},
        {QStringLiteral("CanRaise"), false},
        {QStringLiteral("HasTrackList"), false},
        {QStringLiteral("Identity"), QStringLiteral("Kestrune Player")},
        {QStringLiteral("DesktopEntry"), QStringLiteral("kestrune-player")},
        {QStringLiteral("SupportedUriSchemes"), QStringList{QStringLiteral("file")}},
        {QStringLiteral("SupportedMimeTypes"),
         QStringList{QStringLiteral("application/zip"), QStringLiteral("application/x-7z-compressed"),
                     QStringLiteral("application/x-tar"), QStringLiteral("application/vnd.rar"),
                     QStringLiteral("application/x-iso9660-image"), QStringLiteral("audio/x-mpegurl"),
                     QStringLiteral("audio/flac"), QStringLiteral("audio/ogg"),
                     QStringLiteral("audio/x-wav")}},
    };
}

// Get, GetAll and the comparison in Update all read this one map, so a key added here is both
// served and announced. The key set is the same for every state, which lets Update compare two
// maps key by key. Called with fState, it needs fLock held. Rate equals both its limits, which
// tells clients that the speed is fixed.
QVariantMap player_properties(const TMprisState& state) {
    return {
        {QStringLiteral("PlaybackStatus"), text(state.status)},
        {QStringLiteral("Rate"), 1.0},
        {QStringLiteral("Metadata"), metadata(state)},
        {QStringLiteral("Volume"), state.volume},
        {QStringLiteral("Position"), qlonglong(state.positionMicros)},
        {QStringLiteral("MinimumRate"), 1.0},
        {QStringLiteral("MaximumRate"), 1.0},
        {QStringLiteral("CanGoNext"), state.canGoNext},
        {QStringLiteral("CanGoPrevious"), state.canGoPrevious},
        {QStringLiteral("CanPlay"), state.canPlay},
        {QStringLiteral("CanPause"), state.canPause},
        {QStringLiteral("CanSeek"), state.canSeek},
        {QStringLiteral("CanControl"), true},
    };
}

// Sits between two sides: the bus calls handleMessage, and the player calls Update. They meet only
// in fState, which is touched under fLock. The target is called with the lock released, so a
// target that came straight back into Update would not deadlock.
class TMprisObject : public QDBusVirtualObject {
public:
    explicit TMprisObject(TMprisTarget* target) : fTarget(target) {}

    // Only the interface elements are given; Qt puts the enclosing node element around them.
    QString introspect(const QString&) const override { return QString::fromUtf8(kInterfaces); }

    // May be called on the bus's own thread: it reads the snapshot under the lock, and the target
    // only posts.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString interface = message.interface();
        const QString member = message.member();
        const QVariantList args = message.arguments();
        // Taken first because Properties builds and sends its own replies, with values or errors
        // in them. The empty reply made below suits only methods that return nothing.
        if (interface == kPropertiesInterface)
            return Properties(message, connection);
        QDBusMessage reply = message.createReply();
        // A D-Bus call may leave its interface out, and then the member name alone decides: Quit
        // and Raise come here, and any other name falls to the player branch.
        if (interface == kRootInterface || (interface.isEmpty() && (member == "Raise" || member == "Quit"))) {
            // The kits cannot bring a window to the front, so CanRaise is false and Raise does nothing.
            if (member == QLatin1String("Quit"))
                fTarget->Quit();
            else if (member != QLatin1String("Raise"))
                return false;
        } else if (interface == kPlayerInterface || interface.isEmpty()) {
            // The number of arguments is part of the match, so a Seek without an offset ends in
            // the last branch like an unknown method. Returning false sends nothing from here; Qt
            // then answers the caller with an error.
            if (member == QLatin1String("Play"))
                fTarget->Play();
            else if (member == QLatin1String("Pause"))
                fTarget->Pause();
            else if (member == QLatin1String("PlayPause"))
                fTarget->PlayPause();
            else if (member == QLatin1String("Stop"))
                fTarget->Stop();
            else if (member == QLatin1String("Next"))
                fTarget->Next();
            else if (member == QLatin1String("Previous"))
                fTarget->Previous();
            else if (member == QLatin1String("Seek") && args.size() == 1)
                fTarget->Seek(args[0].toLongLong());
            else if (member == QLatin1String("SetPosition") && args.size() == 2)
                SetPosition(args[0].value<QDBusObjectPath>().path(), args[1].toLongLong());
            else if (member == QLatin1String("OpenUri") && args.size() == 1)
                OpenUri(args[0].toString());
            else
                return false;
        } else {
            return false;
        }
        // The empty reply says that the call was understood, not that the player has acted on it.
        // A SetPosition for an earlier track, for example, is ignored and still answered this way.
        connection.send(reply);
        return true;
    }

    // Finds out what changed by building the property maps of the old and the new snapshot and
    // comparing them. Going from volume 0.5 to 0.8 puts Volume with 0.8 into changed, while a
    // position that moved on in the same snapshot is stored but not announced. Metadata is one
    // value here, so a new title sends its whole map again.
    void Update(const TMprisState& state, const QDBusConnection& connection) {
        QVariantMap changed;
        {
            // Covers both the comparison and the replacement, so a property read on another thread
            // sees either the old snapshot or the new one, not a mixture. The signal is sent after
            // the lock is released.
            std::lock_guard<std::mutex> lock(fLock);
            const QVariantMap before = player_properties(fState);
            const QVariantMap after = player_properties(state);
            fState = state;
            for (auto it = after.begin(); it != after.end(); ++it) {
                // The clock runs on its own; clients ask for the position when they want it.
                if (it.key() != QLatin1String("Position") && before.value(it.key()) != it.value())
                    changed.insert(it.key(), it.value());
            }
        }
        if (changed.isEmpty())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPropertiesInterface,
                                                         QStringLiteral("PropertiesChanged"));
        // The three arguments of PropertiesChanged: the interface, the new values, and the names
        // of properties whose values must be fetched again. The last is empty because each changed
        // value is sent along.
        signal << kPlayerInterface << changed << QStringList();
        connection.send(signal);
    }

private:
    // Returns true once a reply has gone out, and an error reply counts as one. False means that
    // nothing was sent and Qt must answer.
    bool Properties(const QDBusMessage& message, const QDBusConnection& connection) {
        const QVariantList args = message.arguments();
        const QString member = message.member();
        // A call without arguments gives an empty name here, which matches neither interface and
        // gets the UnknownInterface error.
        const QString interface = args.isEmpty() ? QString() : args[0].toString();
        QVariantMap all;
        if (interface == kRootInterface) {
            all = root_properties();
        } else if (interface == kPlayerInterface) {
            // Held only while the values are copied into all. The replies and the call to
            // SetVolume further down run without it.
            std::lock_guard<std::mutex> lock(fLock);
            all = player_properties(fState);
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownInterface, interface));
            return true;
        }
        // Handled before the argument count is checked, since GetAll carries only the interface
        // name while Get and Set also need a property name.
        if (member == QLatin1String("GetAll")) {
            connection.send(message.createReply(QVariant(all)));
            return true;
        }
        if (args.size() < 2)
            return false;
        const QString name = args[1].toString();
        // Tested before the member, so setting a name that does not exist reports UnknownProperty
        // and not PropertyReadOnly.
        if (!all.contains(name)) {
            connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
            return true;
        }
        if (member == QLatin1String("Get")) {
            // Get must return a variant whatever the property's type. Without the QDBusVariant
            // wrapper the bare value would be sent, a plain boolean for CanPlay.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
            return true;
        }
        if (member == QLatin1String("Set") && args.size() == 3) {
            const QVariant value = args[2].value<QDBusVariant>().variant();
            if (interface == kPlayerInterface && name == QLatin1String("Volume")) {
                // Values out of range are clamped, not refused: 1.7 becomes 1.0 and -0.2 becomes
                // 0.0. fState stays as it is, so clients read the new volume only after the player
                // has sent it back through Update.
                fTarget->SetVolume(qBound(0.0, value.toDouble(), 1.0));
            } else if (!(interface == kPlayerInterface && name == QLatin1String("Rate"))) {
                // Rate may be set and stays 1; everything else is read-only.
                connection.send(message.createErrorReply(QDBusError::PropertyReadOnly, name));
                return true;
            }
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    // With track 4 playing, only the path ending in /Track/4 and a position of 0 or more get
    // through. The test for a negative track is needed because track_path(-1) is the NoTrack path,
    // which a client could send back and so match.
    void SetPosition(const QString& path, qlonglong position) {
        long track = -1;
        {
            std::lock_guard<std::mutex> lock(fLock);
            track = fState.track;
        }
        // A position for a track that is no longer the current one is ignored, as the interface says.
        if (track >= 0 && path == track_path(track) && position >= 0)
            fTarget->SetPosition(track, position);
    }

    void OpenUri(const QString& uri) {
        const QUrl url(uri);
        if (url.isLocalFile())
            fTarget->Open(url.toLocalFile().toStdString());
    }

    // Borrowed: it is not deleted here, so the target must outlive this object.
    TMprisTarget* fTarget;
    std::mutex fLock;
    // Until the first Update this is a default TMprisState, and early questions are answered from
    // it.
    TMprisState fState;
};

// The player's handle on the service. The order is Join, then Update and Seeked as often as
// needed, then deletion. The object that faces the bus is made and deleted on the desktop thread,
// whichever thread owns this handle.
class TQtMprisService : public TMprisService {
public:
    explicit TQtMprisService(TMprisTarget* target) : fTarget(target) {}

    // The lambda gets copies of the pointer and the name, so it does not touch the service being
    // destroyed. It also clears up after a Join that failed half way, when fObject is set but
    // fName is still empty.
    ~TQtMprisService() override {
        TMprisObject* object = fObject;
        const QString name = fName;
        if (object == nullptr)
            return;
        // The bus objects belong to the desktop thread.
        run_on_desktop_thread([object, name] {
            QDBusConnection bus = QDBusConnection::sessionBus();
            // The path goes before the object is deleted, or the bus would be left with a pointer
            // to freed memory.
            bus.unregisterObject(kObjectPath);
            if (!name.isEmpty())
                bus.unregisterService(name);
            delete object;
        });
    }

    // The lambda writes to joined and error by reference, so this relies on run_on_desktop_thread
    // returning only after the lambda has run. On failure fObject stays set and is left to the
    // destructor. error must not be null.
    bool Join(std::string* error) {
        bool joined = false;
        run_on_desktop_thread([this, &joined, error] {
            // Made here: the bus hands a virtual object its calls on the thread it lives on, and
            // only the desktop's thread runs an event loop.
            fObject = new TMprisObject(fTarget);
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (!bus.isConnected()) {
                *error = "no session bus: " + bus.lastError().message().toStdString();
                return;
            }
            // Done before a name is requested, so a client that sees the name appear can call the
            // object at once. SingleNode serves this path alone, with nothing below it.
            if (!bus.registerVirtualObject(kObjectPath, fObject, QDBusConnection::SingleNode)) {
                *error = "cannot serve " + kObjectPath.toStdString() + " on the session bus";
                return;
            }
            // A second player takes the name with its process id, as the interface asks.
            for (const QString& name : {kBusName, kBusName + QStringLiteral(".instance%1").arg(getpid())}) {
                // The plain name is tried first; if it is taken, process 4711 asks for
                // org.mpris.MediaPlayer2.kestrune.instance4711. The name obtained is kept for
                // BusName and for the destructor to release.
                if (bus.registerService(name)) {
                    fName = name;
                    joined = true;
                    return;
                }
            }
            bus.unregisterObject(kObjectPath);
            *error = "cannot own " + kBusName.toStdString() +
                     " on the session bus: " + bus.lastError().message().toStdString();
        });
        return joined;
    }

    // Needs a Join that succeeded, since fObject is null before it.
    void Update(const TMprisState& state) override { fObject->Update(state, QDBusConnection::sessionBus()); }

    // Jumps need a signal of their own because PropertiesChanged leaves Position out; without it
    // clients would go on counting from the old place.
    void Seeked(int64 positionMicros) override {
        QDBusMessage signal =
            QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
        signal << qlonglong(positionMicros);
        QDBusConnection::sessionBus().send(signal);
    }

    std::string BusName() const override { return fName.toStdString(); }

private:
    TMprisTarget* fTarget;
    TMprisObject* fObject = nullptr;
    QString fName;
};

} // namespace

// C linkage and default visibility let this be looked up by its plain name in a shared library. No
// pointer to the service is kept here, so it belongs to the caller, who ends it with delete. On
// failure the result is null and error says why.
extern "C" __attribute__((visibility("default"))) TMprisService* open_mpris_service(TMprisTarget* target,
                                                                                    std::string* error) {
    // Join and the destructor both hand work to the desktop's thread, so its presence is checked
    // before a service is made.
    if (!desktop_in_use()) {
        *error = "the desktop is not in use";
        return nullptr;
    }
    auto* service = new TQtMprisService(target);
    if (!service->Join(error)) {
        // The destructor takes back whatever Join had set up before it failed.
        delete service;
        return nullptr;
    }
    return service;
}
