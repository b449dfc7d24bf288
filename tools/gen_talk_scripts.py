"""The talk scenes' scripts, under sample/data/talk/script/: the two start scripts lib.lua (helpers the scenes
share) and regData.lua (the characters), and one scene script per talk number (TALKS).

Where each talk plays: the bosses ask for theirs by number (opening, closing, sometimes a second closing), the
talk switch of world 1's stage 6 for talk 1 (its mode), and talk 26 follows the last fight and leads to the
ending. Talk 0 is asked for by nothing: a prologue.

Scripts are Shift-JIS text. Lua reads a string literal byte by byte, so a character whose trail byte is 0x5C
(a backslash, as in "ソ" or "表") would start an escape in the middle of it: check() refuses such characters.
"""

# The talk table: script name by talk number.
TALKS = (
    "talk00_01", "talk01_01", "talk01_02", "talk01_03", "talk02_01", "talk02_02", "talk02_03", "talk02_04",
    "talk02_05", "talk02_06", "talk02_07", "talk02_08", "talk03_01", "talk03_02", "talk03_03", "talk03_04",
    "talk03_05", "talk04_01", "talk04_02", "talk04_03", "talk04_04", "talk05_01", "talk05_02", "talk05_03",
    "talk02_09", "talk05_04", "talk05_05",
)

# Name (also the script global regChara makes), folder, display name (gen_talk_charas.py draws them).
CHARAS = (
    ("kettra", "talk/chara/kettra", "ケトラ"),
    ("orvie", "talk/chara/orvie", "オルヴィ"),
    ("huxen", "talk/chara/huxen", "ハクセン"),
    ("pemlow", "talk/chara/pemlow", "ペムロウ"),
    ("zot", "talk/chara/zot", "ゾット"),
    ("mirv", "talk/chara/mirv", "ミルヴ"),
    ("velmit", "talk/chara/velmit", "ヴェルミット"),
)

LIB = r"""-- Helpers shared by the talk scenes. Run once per Lua state, before regData.lua; scenes see these globals.

-- Portrait positions along the bottom: 0 and 1 on the left, 2 and 3 on the right.
POS_LEFT, POS_LEFT_IN, POS_RIGHT_IN, POS_RIGHT = 0, 1, 2, 3

-- Faces of every character; kettra's second graphic adds two pointing ones.
FACE_NEUTRAL, FACE_SMILE, FACE_ANGRY, FACE_SURPRISED, FACE_SAD = 0, 1, 2, 3, 4
FACE_POINT_SMILE, FACE_POINT_SURPRISED = 5, 6

-- Draw keys of pictures a scene adds: lower keys lie in front. Both lie inside the range the draw layer
-- clears at the end of a scene, so nothing outlives its talk.
KEY_PICTURE = 10  -- in front of the backgrounds (11), behind the portraits (7, 5)
KEY_CUTIN = 3     -- in front of the portraits, behind the message window (2)

-- The outer position of a side.
function sidePos(dir)
  if dir == eDir.left then
    return POS_LEFT
  end
  return POS_RIGHT
end

-- Two speakers at the outer positions, both dimmed until one speaks; the right one is mirrored so the two
-- face each other. Faces come with the first message of each.
function placeTwo(left, right)
  local adv = g_ADVObject
  adv:setMirror(sidePos(eDir.right), true)
  adv:inactive(left, sidePos(eDir.left), nil)
  adv:inactive(right, sidePos(eDir.right), nil)
end

-- Asks a question of one to four answers and waits for the player; returns the answer, 1-based. The
-- result must be read before the choices are cleared: clearing forgets it.
function choose(answers)
  local adv = g_ADVObject
  adv:setSelectMessage(answers)
  local picked = adv:getSelectResult()
  adv:clearSelectMessage()
  if picked < 0 then
    picked = 0
  end
  return picked + 1
end

-- Fades a draw object in over `frames` frames, from its own frame 0.
function fadeIn(obj, frames)
  local e = DrawEffect(2)
  e:alpha(0, 0, -255, 0)
  e:alpha(0, frames, 255, 0)
  obj:SetDrawEffect(e)
end

-- Shakes the portrait at a position `times` times (a start, a blow). Effects count from the object's own
-- frame counter, so the shake starts from where the portrait has got to. A new face rebuilds the portrait
-- and ends the shake: shake a character whose next message keeps the face. Nothing when nobody stands there.
function shake(pos, times)
  local obj = g_ADVObject:getCharDrawObjByPos(pos)
  if obj == nil then
    return
  end
  local swing = DrawEffect()
  swing:move(0, 2, 6, 0, 0)
  swing:move(2, 4, -12, 0, 0)
  swing:move(6, 2, 6, 0, 0)
  local e = DrawEffect()
  e:loop(obj:GetCount(), times, swing)
  obj:AddDrawEffect(e)
end

-- Bobs the portrait at a position up and down for as long as it stands (a floating character). A new face
-- rebuilds the portrait, so call it after the character's last change of face.
function hover(pos, height, period)
  local obj = g_ADVObject:getCharDrawObjByPos(pos)
  if obj == nil then
    return
  end
  local bob = DrawEffect()
  bob:move(0, period, 0, -height, 0)
  bob:move(period, period, 0, height, 0)
  local e = DrawEffect()
  e:loopPersistent(obj:GetCount(), bob)
  obj:AddDrawEffect(e)
end

-- The portrait at a position fades out over `frames` frames, and drifts up by `rise` pixels on the way
-- when it is given. Whatever it did before stops. The scene removes the character afterwards.
function fadeAway(pos, frames, rise)
  local obj = g_ADVObject:getCharDrawObjByPos(pos)
  if obj == nil then
    return
  end
  obj:ClearEffect()
  local e = DrawEffect()
  e:alphaPersistent(0, frames, -255, 0)
  if rise ~= nil then
    e:movePersistent(0, frames, 0, -rise, 0)
  end
  obj:AddDrawEffect(e)
end

-- A whole 1024 x 576 picture behind the portraits, faded in.
function showPicture(path, frames)
  local whole = CADVRect()
  whole:set(0, 0, 512, 288, 2)
  local obj = g_ADVObject:drawImage(KEY_PICTURE, path, CADVPoint(0, 0), whole, false)
  fadeIn(obj, frames)
  return obj
end

-- Opens on the middle half of a picture of w x h and widens to the whole of it in `steps` steps of two
-- frames. The drawn size stays: only the part of the picture drawn into it changes.
function zoomOut(obj, w, h, steps)
  local src = obj:SetSrcRect()
  for i = steps, 0, -1 do
    src:set(0, 0, w, h, 1 - i / (2 * steps))
    src.p.Px = (w - src.Sx) / 2
    src.p.Py = (h - src.Sy) / 2
    g_ADVObject:wait(2)
  end
end
"""

SCENES = {}

SCENES["talk00_01"] = r"""-- A prologue on the meadow. No stage asks for it.
local adv = g_ADVObject
adv:changeBGM(0)
adv:drawBG(0)
-- An opening shot: the same meadow widening to the whole view, then the background stands alone.
local view = showPicture("talk/bg/bg_w1.png", 1)
zoomOut(view, 1024, 576, 8)
view:SetDelete()
adv:messageNoName("よく晴れた朝。森のはずれの原っぱに、\n四人の<rubi:たびびと>旅人</rubi>が集まった。", nil)
placeTwo(kettra, pemlow)
adv:message(kettra, "よし、みんなそろったな！\n今日こそ、あの影の正体をつきとめるぜ。", FACE_SMILE)
adv:message(pemlow, "おー！　おべんとうも持ったし、\nじゅんびばんたんだよー！", FACE_SMILE)
adv:message(kettra, "…遠足じゃないんだぞ。", FACE_NEUTRAL)
adv:messageNoName("こうして、四人の<tume>ちょっとにぎやかな</tume>冒険がはじまった。", 0)
"""

SCENES["talk01_01"] = r"""-- Two places ask for this talk: the talk switch near the end of world 1's stage 6, and the pendulum boss's
-- opening. Both lie just before the pendulum, whose ticking the players hear.
local adv = g_ADVObject
placeTwo(kettra, orvie)
adv:message(kettra, "ん？　この先から、カチ、コチって音がするぜ。", FACE_SURPRISED)
adv:message(orvie, "大きな<rubi:ふりこ>振り子</rubi>の音ね。<icon:note/>\nなにかが待ちかまえているみたい。", FACE_NEUTRAL)
adv:wait(30)
if choose({"すすむ", "ようすを見る"}) == 1 then
  adv:message(kettra, "考えてもしかたない！\nまっすぐ行くぜ！", FACE_POINT_SMILE)
else
  adv:message(kettra, "…そうだな。\nまずは、じっくり見てからだ。", FACE_NEUTRAL)
end
adv:message(orvie, "ふふ、あなたらしいわね。\nじゃあ、<red>気をつけて</red>行きましょう。", FACE_SMILE)
adv:message(kettra, "おう！", FACE_SMILE)
"""

SCENES["talk01_02"] = r"""-- The pendulum boss is beaten: only a sliding shell could hurt it.
local adv = g_ADVObject
placeTwo(huxen, orvie)
adv:playSE(6)
adv:messageNoName("ふりこの<rubi:ぬし>主</rubi>が、ぐらりとかたむいた！", nil)
adv:message(huxen, "…こうらをぶつけたら、効いた。", FACE_SURPRISED)
adv:message(orvie, "わたしたちの攻撃は、すりぬけちゃうものね。\nこうらさまさまだわ。", FACE_SMILE)
"""

SCENES["talk01_03"] = r"""-- The pendulum boss's last talk, once the stage's music is back: the room falls quiet.
local adv = g_ADVObject
placeTwo(huxen, orvie)
adv:message(orvie, "ふりこの音が止まったわ。\nやっと静かになったわね。", FACE_NEUTRAL)
adv:message(huxen, "…先に、行く。", FACE_NEUTRAL)
adv:deleteChara(huxen)
adv:message(orvie, "あっ、待って！\nもう、いつもせっかちなんだから。", FACE_SURPRISED)
"""

SCENES["talk02_01"] = r"""-- The runner waits at the start of her course.
local adv = g_ADVObject
placeTwo(pemlow, kettra)
adv:messageNoName("<red>ベスク</red>「やっほー！　わたしと<size:30>かけっこ</size>しよっ！\nつかまえられたら、ほめてあげる！」", nil)
adv:message(pemlow, "かけっこ！？　まけないよー！", FACE_SMILE)
adv:message(kettra, "追いかけて、<rubi:ふ>踏</rubi>んづけてやればいいんだな。", FACE_NEUTRAL)
"""

SCENES["talk02_02"] = r"""-- The runner is caught at last.
local adv = g_ADVObject
placeTwo(pemlow, kettra)
adv:playSE(14)
adv:messageNoName("<red>ベスク</red>「あいたたた…。\nもー、きみたち、足はやすぎだよー。」", nil)
adv:message(pemlow, "えへへ、つかまえたー！", FACE_SMILE)
adv:message(kettra, "はぁ、はぁ…。\nおまえの方こそ、とんでもない速さだったぜ。", FACE_SAD)
"""

SCENES["talk02_03"] = r"""-- The flier waits at the foot of a tall shaft: the race goes straight up.
local adv = g_ADVObject
placeTwo(orvie, huxen)
adv:messageNoName("<red>ピルロ</red>「ここからてっぺんまで、きょうそうよ！\nわたしはお空を、ひとっとび！」", nil)
adv:message(orvie, "てっぺんまで…？　ずいぶん高いわね。", FACE_SURPRISED)
local replies = {
  "…うん。一段ずつ、確実に。",
  "…体力、もつ？",
  "…落ちる途中で、もう一回ジャンプ。\nそれで浮ける。",
}
adv:message(huxen, replies[choose({"足場をのぼる", "ひたすらジャンプ", "ふわっと浮いてみる"})], FACE_NEUTRAL)
"""

SCENES["talk02_04"] = r"""-- The flier is caught high above the ground.
local adv = g_ADVObject
placeTwo(orvie, huxen)
adv:messageNoName("<red>ピルロ</red>「きゃっ！　踏まれちゃった…。\nあなたたち、空でも飛べるの？」", nil)
adv:message(huxen, "…飛べない。のぼっただけ。", FACE_NEUTRAL)
adv:message(orvie, "ふふ、ずいぶん高くまで来ちゃったわね。\n帰りは足もとに気をつけましょう。", FACE_SMILE)
"""

SCENES["talk02_05"] = r"""-- The lone fairy floats down to meet the players, before her sisters' fight.
local adv = g_ADVObject
adv:setMirror(POS_RIGHT, true)
adv:inactive(kettra, POS_LEFT, nil)
adv:active(mirv, POS_RIGHT, nil)
adv:playSE(42)
adv:messageWithVoice(mirv, "<color:0xFF00FF00>ふふっ</color>、いらっしゃい。\nここは<rubi:ようせい>妖精</rubi>のひみつの<rubi:にわ>庭</rubi>よ。", 1, FACE_SMILE)
hover(POS_RIGHT, 8, 40)
adv:message(kettra, "妖精…？　なんだか、ただ者じゃなさそうだな。", FACE_SURPRISED)
adv:message(mirv, "あたしと遊んでくれるなら、\n通してあげてもいいわよ？", nil)
"""

SCENES["talk02_06"] = r"""-- The lone fairy gives in and flies off to her sisters.
local adv = g_ADVObject
placeTwo(kettra, mirv)
adv:message(mirv, "もう、降参よ…。\nあなたたち、思ってたよりずっと強いのね。", FACE_SAD)
adv:message(kettra, "へへっ、まあな！", FACE_POINT_SMILE)
adv:message(mirv, "でも、おねえさまたちは、\nこうはいかないんだから！", FACE_ANGRY)
adv:playSE(50)
fadeAway(POS_RIGHT, 30, nil)
adv:wait(30)
adv:deleteChara(mirv)
adv:message(kettra, "おねえさま…？　まだ仲間がいるのか。", FACE_POINT_SURPRISED)
"""

SCENES["talk02_07"] = r"""-- Three fairies at once: the lone fairy has brought her sisters.
local adv = g_ADVObject
placeTwo(orvie, mirv)
adv:message(mirv, "おねえさまたち、この人たちよ！", FACE_ANGRY)
adv:messageNoName("<red>三つの光</red>が、くるくると<rubi:まわ>回</rubi>りはじめた。", nil)
adv:message(orvie, "三人がかり…ね。\nいいわ、まとめてお相手してあげる。", FACE_ANGRY)
"""

SCENES["talk02_08"] = r"""-- The three fairies are beaten.
local adv = g_ADVObject
placeTwo(orvie, mirv)
adv:message(mirv, "うそでしょ…\nおねえさまたちまで、負けちゃうなんて。", FACE_SURPRISED)
adv:message(orvie, "あなたたちも、なかなかだったわよ。", FACE_SMILE)
"""

SCENES["talk02_09"] = r"""-- After the three fairies, a parting word (only the first version of that fight has it).
local adv = g_ADVObject
placeTwo(orvie, mirv)
adv:message(mirv, "ねえ…また、遊びに来てくれる？", FACE_SAD)
local replies = {
  "ええ、もちろん。\nこんどは、お茶でも飲みながらね。",
  "そうね…考えておくわ。\nいい子にしていたら、ね。",
  "またね。\nおねえさまたちにも、よろしく。",
}
adv:message(orvie, replies[choose({"もちろん！", "考えておく", "またね"})], FACE_SMILE)
adv:message(mirv, "うん、約束よ！", FACE_SMILE)
"""

SCENES["talk03_01"] = r"""-- The rabbit-eared chaser shows itself at the start of its course.
local adv = g_ADVObject
placeTwo(kettra, pemlow)
adv:messageNoName("<red>ブリックス</red>「ぴょーん！　ここまでおいで～！」", nil)
adv:message(pemlow, "うさぎさんだー！　まてまてー！", FACE_SMILE)
-- She bounces off after it while kettra calls.
shake(POS_RIGHT, 2)
adv:message(kettra, "あっ、おい！\n一人で先に行くなって！", FACE_SURPRISED)
"""

SCENES["talk03_02"] = r"""-- The chaser is stomped at its last stop and hops away for good.
local adv = g_ADVObject
placeTwo(kettra, pemlow)
adv:playSE(14)
adv:messageNoName("<red>ブリックス</red>「きゅう～。まいりました～。\nでも、次は負けないからね！」", nil)
adv:message(pemlow, "また、おいかけっこしようねー！", FACE_SMILE)
adv:message(kettra, "まったく…逃げ足だけは一流だな。", FACE_SMILE)
"""

SCENES["talk03_03"] = r"""-- The boss on foot and its band of minions bar the room.
local adv = g_ADVObject
placeTwo(kettra, orvie)
adv:messageNoName("<red>ファンドール</red>「ここから先へは行かせん！\nものども、かかれ！」", nil)
adv:active(huxen, POS_LEFT_IN, nil)
adv:message(huxen, "…子分が、たくさん。", FACE_NEUTRAL)
adv:message(kettra, "上等だ！　まとめてかかってこい！", FACE_ANGRY)
adv:message(orvie, "親分をたおせば、子分もいなくなるはずよ。", FACE_NEUTRAL)
"""

SCENES["talk03_04"] = r"""-- The boss on foot goes down.
local adv = g_ADVObject
placeTwo(kettra, orvie)
adv:messageNoName("<red>ファンドール</red>「ぐぬぬ…<size:30>おぼえておれ！</size>」", nil)
adv:message(kettra, "へへっ、いつでも来な！", FACE_POINT_SMILE)
adv:message(orvie, "子分たちも、すっかり逃げちゃったわね。", FACE_SMILE)
"""

SCENES["talk03_05"] = r"""-- After the boss on foot, something glitters where it stood.
local adv = g_ADVObject
placeTwo(kettra, orvie)
adv:playSE(23)
adv:message(orvie, "あら…？　何か落ちているわ。", FACE_SURPRISED)
adv:message(kettra, "<rubi:ほし>星</rubi>のかけら…か？\nきれいだな。もらっておこうぜ。", FACE_SMILE)
"""

SCENES["talk04_01"] = r"""-- The floating boss drifts out of the dark.
local adv = g_ADVObject
placeTwo(huxen, velmit)
adv:message(velmit, "ふわり、ゆらり…。\nようこそ、ゆらめく影のすみかへ。", FACE_SMILE)
hover(POS_RIGHT, 10, 45)
adv:message(huxen, "…さわると、あぶない。", FACE_NEUTRAL)
adv:message(velmit, "あら、よくわかっているのね。\nでも、よけきれるかしら？", nil)
"""

SCENES["talk04_02"] = r"""-- The floating boss gives up and rises out of sight.
local adv = g_ADVObject
placeTwo(huxen, velmit)
adv:message(velmit, "…まいったわ。\nあなたたちの道をふさぐのは、やめにする。", FACE_SAD)
adv:message(huxen, "…ありがとう。", FACE_SMILE)
fadeAway(POS_RIGHT, 60, 160)
adv:wait(60)
adv:deleteChara(velmit)
adv:message(huxen, "…いっちゃった。", FACE_NEUTRAL)
"""

SCENES["talk04_03"] = r"""-- The boss that travels by holes speaks from one of them.
local adv = g_ADVObject
placeTwo(pemlow, orvie)
adv:playSE(11)
adv:messageNoName("どこからか、<red>ヨーラ</red>の声がひびく。\n「穴から穴へ、わたしをつかまえられるかな？」", nil)
adv:message(pemlow, "あっちの穴？　こっちの穴？\nうーん、目がまわるよー！", FACE_SURPRISED)
adv:message(orvie, "落ち着いて。\n出てきたところを、ねらいましょう。", FACE_NEUTRAL)
"""

SCENES["talk04_04"] = r"""-- The boss that travels by holes is caught.
local adv = g_ADVObject
placeTwo(pemlow, orvie)
adv:messageNoName("<red>ヨーラ</red>「うう…もう、かくれる穴がないよ…。」", nil)
adv:message(pemlow, "つーかまえた！", FACE_SMILE)
adv:message(orvie, "穴だらけになっちゃったわね、この部屋。", FACE_SMILE)
"""

SCENES["talk05_01"] = r"""-- The demon king in his small form.
local adv = g_ADVObject
placeTwo(kettra, zot)
adv:playSE(21)
adv:messageWithVoice(zot, "よくぞ来た！　わが名はゾット、\nこの地をすべる<rubi:まおう>魔王</rubi>である！", 2, FACE_ANGRY)
adv:message(kettra, "…ちっちゃいな。", FACE_NEUTRAL)
shake(POS_RIGHT, 3)
adv:message(zot, "<size:30>ちっちゃい言うな！！</size>", FACE_ANGRY)
"""

SCENES["talk05_02"] = r"""-- The small form is beaten, but the demon king is not done.
local adv = g_ADVObject
placeTwo(kettra, zot)
adv:message(zot, "ぐぬぬ…この姿では、ここまでか…！", FACE_SAD)
adv:message(zot, "だが、これで終わりと思うなよ！\n魔王の本当の力、見せてくれるわ！", FACE_ANGRY)
-- He turns to black smoke: fades, rises and darkens.
fadeAway(POS_RIGHT, 40, 60)
local smoke = adv:getCharDrawObjByPos(POS_RIGHT)
if smoke ~= nil then
  local dark = DrawEffect()
  dark:colorPersistent(0, 20, -255, 0)
  smoke:AddDrawEffect(dark)
end
adv:playSE(5)
adv:wait(40)
adv:deleteChara(zot)
adv:messageNoName("魔王は黒いけむりとなって、すがたを消した。", nil)
adv:message(kettra, "まだ何かあるのか…。\nよし、追いかけるぜ！", FACE_ANGRY)
"""

SCENES["talk05_03"] = r"""-- The demon king's last stand, just before he grows: the sky darkens.
local adv = g_ADVObject
adv:changeBGM(22)
placeTwo(orvie, zot)
adv:message(zot, "来たな…。\nもう手かげんはせんぞ！", FACE_ANGRY)
local sky = showPicture("talk/bg/bg_w1.png", 20)
local dusk = DrawEffect()
dusk:color(20, 90, -120, 0)
sky:AddDrawEffect(dusk)
adv:playSE(28)
adv:message(zot, "見よ！　これが<rubi:まおう>魔王</rubi>の、まことの姿だ！", nil)
adv:message(orvie, "空が…暗く…！\nみんな、気をつけて！", FACE_SURPRISED)
sky:SetDelete()
"""

SCENES["talk05_04"] = r"""-- The demon king has grown huge; the last part of the fight begins. The ending follows this fight.
local adv = g_ADVObject
adv:createCache("talk/bg/ed01.png")
placeTwo(kettra, pemlow)
-- His shadow: his figure drawn twice its size behind the players, dark.
local size = CADVRect()
size:set(0, 0, 320, 400, 2)
local giant = adv:drawImage(KEY_PICTURE, "talk/chara/zot/zot_template.png", CADVPoint(192, -224), size, false)
giant:SetSrcRect():set(0, 0, 320, 400, 1)
giant:SetColor("0xFF302040")
fadeIn(giant, 30)
adv:messageNoName("<size:30>ハーッハッハ！　どうだ、この大きさは！</size>", nil)
-- Lightning shows him whole for a moment.
adv:playSE(28)
giant:SetFinal()
local shade = giant:GetColor()
giant:SetColor("0xFFFFFFFF")
adv:wait(6)
giant:SetColor(tostring(shade))
giant:SetAlpha(math.floor(giant:GetAlpha() * 3 / 4))
adv:message(kettra, "で、でかい…！\nけど、弱いところはあるはずだ！", FACE_POINT_SURPRISED)
adv:message(pemlow, "光ってるところをねらえばいいんだね！\nいっくよー！", FACE_ANGRY)
"""

SCENES["talk05_05"] = r"""-- After the last fight: the four together, then the ending pictures; the game goes on to the ending.
local adv = g_ADVObject
local last = adv:CreateImage("talk/bg/ed03.png")
adv:createCache("talk/bg/ed02.png")
adv:stopFast()
placeTwo(kettra, orvie)
adv:setMirror(POS_RIGHT_IN, true)
adv:active(pemlow, POS_LEFT_IN, nil)
adv:inactive(huxen, POS_RIGHT_IN, nil)
adv:message(pemlow, "やったー！　魔王をやっつけたよー！", FACE_SMILE)
adv:message(huxen, "…終わった。", FACE_SMILE)
adv:deleteAllChara()
adv:changeBGM(32)
adv:drawBG(1)
adv:wait(90)
adv:messageNoName("こうして、空をおおっていた影は消え…", nil)
adv:drawBG(2)
adv:wait(90)
adv:messageNoName("森と原っぱに、静かな夜がもどってきた。", nil)
adv:drawBG(3)
adv:wait(90)
adv:messageNoName("四人の旅は、ひとまずおしまい。\nでも、きっとまた、どこかで。", nil)
adv:ReleaseImage(last)
"""


def regdata():
    lines = ["-- Every character the talk scenes use: regChara (name, folder, display name). The name also becomes",
             "-- a global holding the name, which the scenes pass to the calls.",
             "local adv = g_ADVObject"]
    lines += ['adv:regChara("%s", "%s", "%s")' % c for c in CHARAS]
    return "\n".join(lines) + "\n"


def check(name, source):
    for ch in source:
        if ord(ch) > 0x7F and b"\\" in ch.encode("cp932"):
            raise ValueError("%s: %r has a backslash as its trail byte in Shift-JIS" % (name, ch))
    return source.encode("cp932")


def generate(out):
    if len(TALKS) != 27 or sorted(TALKS) != sorted(SCENES):
        raise ValueError("the talk table and the scenes differ")
    folder = out / "sample" / "data" / "talk" / "script"
    folder.mkdir(parents=True, exist_ok=True)
    files = {"lib": LIB, "regData": regdata()}
    files.update((name, SCENES[name]) for name in TALKS)
    for name, source in files.items():
        (folder / (name + ".lua")).write_bytes(check(name, source))
